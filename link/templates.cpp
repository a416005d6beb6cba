// Template-instantiation information: which object holds which
// instantiation, rewritten when that changes.
#include "link/templates.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/paths.hpp"
#include "link/context.hpp"
#include "link/files.hpp"
#include "link/report.hpp"

namespace kv::link {

// Up to five characters all count. A longer name gives its first, its last and three around the
// middle: with six characters these are positions 0, 5, 2, 3 and 4, so names that differ only at
// position 1 share a chain.
std::size_t instantiation_hash(const std::string& name) {
    auto c = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(name[i]))); };
    const std::size_t n = name.size();
    std::uint32_t h = 0;
    if (n <= 5) {
        for (std::size_t i = 0; i < n; ++i) h = h * 73 + c(i);
    } else {
        h = (((c(0) * 73 + c(n - 1)) * 73 + c(n / 2 - 1)) * 73 + c(n / 2)) * 73 + c(n / 2 + 1);
    }
    return h % kInstantiationChains;
}

namespace {

// Finds the record of a name or makes an empty one. The chains point into the store, so its
// elements must keep their addresses as it grows.
Instantiation& instantiation(TemplateState& t, const std::string& name) {
    auto& chain = t.chains[instantiation_hash(name)];
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if ((*it)->name == name) return **it;
    t.store.push_back(Instantiation{name, {}, {}, {}});
    chain.push_back(&t.store.back());
    return t.store.back();
}

// The format must hold exactly one %s. The text goes to standard output, and only when template
// information is asked for.
void tm_trace(LinkContext& ctx, const char* format, const std::string& a) {
    if (ctx.opt.tm_info > 0) std::printf(format, a.c_str());
}

// `o` must be among the sites, since the result of the first search is erased without a test. The
// name also leaves the object's held list, from which the file is rewritten, and `update` marks
// the object for that.
void remove_site(Instantiation& in, TemplateObject* o) {
    in.sites.erase(std::find(in.sites.begin(), in.sites.end(), o));
    auto it = std::find(o->held.begin(), o->held.end(), in.name);
    if (it != o->held.end()) o->held.erase(it);
    o->update = true;
}

// Rewrites an information file through a temporary beside it (beside the
// file a symbolic link leads to), renamed over it when complete, so that
// a failure leaves the old file whole.
bool rewrite_information_file(const TemplateObject& o) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target = fs::weakly_canonical(o.path, ec);
    if (ec) target = o.path;
    // A name that is not taken (a file of the user's is never truncated).
    std::string temporary;
    // Tries the plain suffix and then the numbers 1 to 999 before giving up. symlink_status does
    // not follow links, so even a link that leads nowhere counts as a taken name.
    for (int n = 0;; ++n) {
        temporary = target.string() + ".kvbind-new" + (n ? std::to_string(n) : std::string());
        if (!fs::exists(fs::symlink_status(temporary, ec))) break;
        if (n == 999) return false;
    }
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) {
            // The layout is the one read_template_info takes apart: a digit for the kind, a space,
            // then the value from the third character on.
            out << "1 " << o.options << "\n2 " << o.directory << "\n";
            for (const std::string& n : o.held) out << "3 " << n << "\n";
            for (const std::string& n : o.needed) out << "4 " << n << "\n";
            for (const std::string& n : o.capable) out << "5 " << n << "\n";
            // Closing flushes the buffer, so a write that fails only then still shows in the test
            // below. A file that could not be opened fails the same test.
            out.close();
        }
        if (!out) {
            fs::remove(temporary, ec);
            return false;
        }
    }
    fs::rename(temporary, target, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace

void read_template_info(LinkContext& ctx, InputFile& f) {
    std::string path = f.name;
    // The information file has the object's name with its extension replaced, so dir/a.obj leads
    // to dir/a.ii. Without one the object simply takes no part in the template step.
    strip_extension(path);
    path += ".ii";
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    // Opening a directory for reading can succeed on some systems, hence the separate test.
    if (!in || std::filesystem::is_directory(path, ec)) {
        tm_trace(ctx, "tm>>> Cannot get template information about file %s\n", f.name);
        return;
    }
    TemplateState& t = ctx.templates;
    // The instantiation records keep pointers to this object, so the list must not move its
    // elements when later files are added.
    t.objects.emplace_back();
    TemplateObject& o = t.objects.back();
    o.file = &f;
    o.path = path;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string value = line.size() > 2 ? line.substr(2) : std::string();
        switch (line.empty() ? '\0' : line[0]) {
        case '1': o.options = value; break;
        case '2': o.directory = value; break;
        case '3': {
            Instantiation& i = instantiation(t, value);
            // A second site means that the same symbols are defined in two objects. From then on
            // makesym returns the first definition instead of reporting an error.
            if (!i.sites.empty()) t.multiple_sites = true;
            i.sites.push_back(&o);
            o.held.push_back(value);
            break;
        }
        case '4':
            instantiation(t, value).needing.push_back(&o);
            o.needed.push_back(value);
            break;
        case '5':
            instantiation(t, value).capable.push_back(&o);
            o.capable.push_back(value);
            break;
        default:
            tm_trace(ctx, "tm>>> Bad template information in file %s\n", path);
            break;
        }
    }
    if (ctx.opt.tm_info == 0) return;
    std::printf("tm>>> Processing templates in file %s\n", path.c_str());
    if (ctx.opt.tm_info > 1) {
        std::printf("tm>>> Compiled with shell options:  %s\ntm>>> In directory:  %s\n", o.options.c_str(),
                    o.directory.c_str());
        auto list = [](const char* title, const std::vector<std::string>& names) {
            if (names.empty()) return;
            std::fputs(title, stdout);
            for (const std::string& n : names) std::printf("tm>>>    %s\n", n.c_str());
        };
        list("tm>>> Instantiation hints:\n", o.held);
        list("tm>>> Instantiation requests:\n", o.needed);
        list("tm>>> Capable of instantiation:\n", o.capable);
        std::fputs("tm>>>\n", stdout);
    }
}

// First settles on at most one site for each instantiation, changing only the lists in memory,
// then rewrites the files of the objects that changed. The result is false as soon as one file was
// rewritten, because that object has to be compiled again before a link can use it.
bool process_templates(LinkContext& ctx) {
    TemplateState& t = ctx.templates;
    std::FILE* feedback = nullptr;
    if (!ctx.opt.feedback_name.empty()) {
        check_feedback_name(ctx);
        feedback = std::fopen(ctx.opt.feedback_name.c_str(), "w");
        if (!feedback) report_plain(ctx, kFatal, "cannot open file %s", ctx.opt.feedback_name.c_str());
    }
    if (ctx.opt.tm_info > 0) std::fputs("tm>>> Linking template instantiations...\n", stdout);
    for (auto& chain : t.chains)
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            Instantiation& in = **it;
            if (in.sites.size() > 1) {
                tm_trace(ctx, "tm>>> Multiple instantation sites for %s\n", in.name);
                // The first site read stays and the one after it is removed until it is alone: A,
                // B, C becomes A, C and then A.
                while (in.sites.size() > 1) {
                    TemplateObject* o = in.sites[1];
                    remove_site(in, o);
                    tm_trace(ctx, "tm>>>    Removing site %s\n", o->file->name);
                }
            }
            // At most one site is left here. It goes too when no object needs the instantiation;
            // when one is needed but has no site, the first capable object takes it.
            if (!in.sites.empty() && in.needing.empty()) {
                tm_trace(ctx, "tm>>> Unneeded instantation of %s\n", in.name);
                TemplateObject* o = in.sites[0];
                remove_site(in, o);
                tm_trace(ctx, "tm>>>    Removing site %s\n", o->file->name);
            } else if (in.sites.empty() && !in.needing.empty()) {
                tm_trace(ctx, "tm>>> Adding instantation of %s\n", in.name);
                if (in.capable.empty()) {
                    tm_trace(ctx, "tm>>> Can't find instantiation site for %s\n", in.name);
                } else {
                    TemplateObject* o = in.capable[0];
                    in.sites.push_back(o);
                    // The name joins the held list so that the rewritten file gets a "3" line for
                    // it, which is how the choice reaches the next run.
                    o->held.push_back(in.name);
                    o->update = true;
                }
            }
        }
    bool rewritten = false;
    for (TemplateObject& o : t.objects) {
        if (!o.update) continue;
        tm_trace(ctx, "tm>>> Updating template information in file %s\n", o.path);
        if (!rewrite_information_file(o)) {
            tm_trace(ctx, "tm>>> Cannot update template information in file %s\n", o.path);
            // A file that cannot be rewritten does not count as a change, so it gets no feedback
            // lines and does not stop the link by itself.
            continue;
        }
        rewritten = true;
        if (feedback) {
            // Each rewritten object gives two lines, its options and then its directory.
            std::fprintf(feedback, "%s\n%s\n", o.options.c_str(), o.directory.c_str());
            tm_trace(ctx, "tm>>> Recompiling:  %s\n", o.options);
        }
    }
    if (feedback) {
        int error = close_output(feedback);
        // An empty feedback file is not left behind when nothing was rewritten, nor a partial one
        // after an error.
        if (error != 0 || !rewritten) remove_output_file(ctx, ctx.opt.feedback_name);
        if (error != 0)
            report_plain(ctx, kFatal, "I/O error on feedback file %s: %s", ctx.opt.feedback_name.c_str(),
                         std::strerror(error));
    }
    return !rewritten;
}

}  // namespace kv::link
