/*
 * Keeps the outputs of a run from destroying its inputs, and closes or removes the outputs. Names
 * are compared by file identity, so two spellings or links that lead to one file are recognised.
 * The checks clear output_name before they report a clash, and remove_output_file does nothing for
 * an empty name, so the file in question is left alone.
 */
#include "link/files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "common/file_identity.hpp"
#include "link/context.hpp"
#include "link/report.hpp"

namespace kv::link {

bool is_run_input(const LinkContext& ctx, const std::string& name) {
    // The name's own identity is taken once: when it exists, an input is it
    // exactly when the input exists with the same device and inode (what
    // same_file finds); when it does not, same_file decides each input.
    struct stat own {};
    const bool exists = ::stat(name.c_str(), &own) == 0;
    auto same = [&](const std::string& in) {
        if (!exists) return kv::same_file(in, name);
        struct stat st {};
        return ::stat(in.c_str(), &st) == 0 && st.st_dev == own.st_dev && st.st_ino == own.st_ino;
    };
    // Members are passed over here, since load_input enters the archive's own path in
    // ctx.archives.
    for (const InputFile& f : ctx.inputs)
        if (!f.is_member() && same(f.name)) return true;
    for (const auto* list : {&ctx.archives, &ctx.command_files})
        for (const std::string& in : *list)
            if (same(in)) return true;
    for (const TemplateObject& o : ctx.templates.objects)  // ".ii" files read
        if (same(o.path)) return true;
    return false;
}

void check_output_names(LinkContext& ctx) {
    LinkOptions& o = ctx.opt;
    const char* clash = nullptr;
    std::string name;
    if (is_run_input(ctx, o.output_name)) {
        clash = "output file %s is also an input file";
        name = o.output_name;
    } else if (!o.map_name.empty() && is_run_input(ctx, o.map_name)) {
        clash = "map file %s is also an input file";
        name = o.map_name;
    } else if (!o.map_name.empty() && kv::same_file(o.map_name, o.output_name)) {
        clash = "map file %s is also the output file";
        name = o.map_name;
    }
    if (!clash) return;
    o.output_name.clear();  // touch nothing
    report_plain(ctx, kFatal, clash, name.c_str());
}

void check_feedback_name(LinkContext& ctx) {
    LinkOptions& o = ctx.opt;
    const std::string& name = o.feedback_name;
    const char* clash = nullptr;
    if (is_run_input(ctx, name))
        clash = "feedback file %s is also an input file";
    else if (kv::same_file(name, o.output_name))
        clash = "feedback file %s is also the output file";
    else if (!o.map_name.empty() && kv::same_file(name, o.map_name))
        clash = "feedback file %s is also the map file";
    if (!clash) return;
    std::string shown = name;
    o.output_name.clear();
    report_plain(ctx, kFatal, clash, shown.c_str());
}

int close_output(std::FILE* f) {
    // Stdio may fail without setting errno, so it is zeroed first and EIO stands in when it stays
    // 0. The ferror test catches a write that failed earlier even if this flush succeeds. The file
    // is closed in either case, and a close error counts only if nothing failed before it.
    errno = 0;
    int error = 0;
    if (std::fflush(f) != 0 || std::ferror(f)) error = errno ? errno : EIO;
    errno = 0;
    if (std::fclose(f) != 0 && error == 0) error = errno ? errno : EIO;
    return error;
}

void remove_output_file(const LinkContext& ctx, const std::string& name) {
    if (name.empty()) return;
    struct stat st {};
    // lstat does not follow links, so a symbolic link is judged, and removed, as itself and not as
    // its target.
    if (::lstat(name.c_str(), &st) != 0) return;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return;
    if (is_run_input(ctx, name)) return;
    for (const std::string& in : ctx.named_inputs)
        if (kv::same_file(in, name)) return;
    std::remove(name.c_str());
}

}  // namespace kv::link
