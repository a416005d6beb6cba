/*
 * Keeps a registry in one text file, named by the environment variable KVIDEHOOK_REGISTRY. No tree
 * stays in memory between calls: each operation on the store loads the whole file into a Store,
 * finds its key by path and, if it changed something, writes the whole file again. A Key therefore
 * holds just a root, a path and a write flag, and may name a key that has since gone. Checks come
 * before the save, so a refused call leaves the file untouched. Names match without regard to
 * ASCII case but keep the spelling they were created with.
 */
#include "idehook/platform/registry.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "common/staged_output.hpp"

// The store file is a list of lines:
//   K HIVE\NAME\NAME   a key (the keys above it exist too)
//   V NAME=VALUE       a value of the last key (empty name: default value)
//   R                  the last key is read-only
// Names escape '%', '=', '\', DEL and control characters as %XX; values
// escape '%', DEL and control characters.

namespace kvplat::reg {

namespace {

// Also bounds how deep the nested Node destructors can recurse when a Store goes out of scope.
constexpr std::size_t kMaxDepth = 512;        // keys below a hive
constexpr std::size_t kMaxNameLength = 1024;  // characters of a key name
// Checked against the file size and again while reading.
constexpr std::size_t kMaxStoreBytes = 64u << 20;

// Takes an unsigned char so that bytes from 0x80 up sort after ASCII instead of as negative
// numbers.
int upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// Folds case the same way as equal_nocase, so the sort order and the name matching agree.
bool less_nocase(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return upper(static_cast<unsigned char>(x)) < upper(static_cast<unsigned char>(y));
    });
}

// One key. It owns its subkeys, and names are unique without regard to case within children and
// within values.
struct Node {
    std::string name;
    bool read_only = false;
    std::vector<std::pair<std::string, std::string>> values;  // sorted by name
    std::vector<std::unique_ptr<Node>> children;              // sorted by name

    Node* child(std::string_view n) const {
        for (const auto& c : children)
            if (equal_nocase(c->name, n)) return c.get();
        return nullptr;
    }
    // Inserts before the first greater name. It does not look for a duplicate, so callers try
    // child() first. The returned pointer survives later inserts, because the vector moves the
    // unique_ptrs and not the nodes.
    Node* add_child(std::string_view n) {
        auto at = std::find_if(children.begin(), children.end(),
                               [&](const std::unique_ptr<Node>& c) { return less_nocase(n, c->name); });
        auto node = std::make_unique<Node>();
        node->name = std::string(n);
        return children.insert(at, std::move(node))->get();
    }
    // Replacing a value keeps the old spelling of its name: setting "PATH" over "Path" changes
    // only the data.
    void set(std::string_view n, std::string_view v) {
        for (auto& [k, val] : values)
            if (equal_nocase(k, n)) {
                val = std::string(v);
                return;
            }
        auto at = std::find_if(values.begin(), values.end(), [&](const auto& p) { return less_nocase(n, p.first); });
        values.insert(at, {std::string(n), std::string(v)});
    }
};

// The whole registry for the length of one call; file is kept from load() so that save() writes to
// the same place.
struct Store {
    std::string file;
    Node hives[2];
    Node& hive(Root r) { return hives[r == Root::LocalMachine ? 0 : 1]; }
};

const char* hive_name(Root r) { return r == Root::LocalMachine ? "HKLM" : "HKCR"; }

std::string escape(std::string_view s, bool name) {
    std::string out;
    for (unsigned char c : s) {
        // Control characters are escaped so that a line break in a value cannot end its line. '='
        // matters only in names, as load() splits at the first one: the name a=b becomes a%3Db,
        // while the value a=b stays as it is.
        if (c < 0x20 || c == 0x7F || c == '%' || (name && (c == '=' || c == '\\'))) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool unescape(std::string_view s, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both digits must be there: "%41" passes with i + 2 = 2 and size 3, "%4" fails.
        if (i + 2 >= s.size()) return false;
        auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        int hi = digit(s[i + 1]), lo = digit(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// A backslash would read as two path steps once the name is joined into a path.
bool valid_name(std::string_view n) { return !n.empty() && n.size() <= kMaxNameLength && n.find('\\') == n.npos; }

// Splits at each backslash, and the first part must name a hive in its short or long form.
// "HKLM\A\B" gives the path A, B; "HKLM\" fails because its last part is empty. On failure path
// may be partly filled.
bool split_path(std::string_view text, Root& root, std::vector<std::string>& path,
                std::size_t max_name = kMaxNameLength) {
    path.clear();
    std::size_t start = 0;
    std::vector<std::string_view> parts;
    for (;;) {
        std::size_t end = text.find('\\', start);
        parts.push_back(text.substr(start, end == text.npos ? text.npos : end - start));
        if (end == text.npos) break;
        start = end + 1;
    }
    if (equal_nocase(parts[0], "HKLM") || equal_nocase(parts[0], "HKEY_LOCAL_MACHINE"))
        root = Root::LocalMachine;
    else if (equal_nocase(parts[0], "HKCR") || equal_nocase(parts[0], "HKEY_CLASSES_ROOT"))
        root = Root::ClassesRoot;
    else
        return false;
    // The hive itself does not count towards the depth.
    if (parts.size() - 1 > kMaxDepth) return false;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].empty() || parts[i].size() > max_name) return false;
        path.emplace_back(parts[i]);
    }
    return true;
}

// Reads the whole store; a missing file is an empty registry.
LONG load(Store& s) {
    const char* env = std::getenv("KVIDEHOOK_REGISTRY");
    if (!env || !*env) return kFileNotFound;
    // Set before the open, so that a first save can create a file that does not exist yet.
    s.file = env;
    int fd = ::open(env, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? kSuccess : kAccessDenied;
    struct stat st;
    // Directories and devices are refused, since st_size describes the content only for a regular
    // file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kAccessDenied;
    }
    if (static_cast<unsigned long long>(st.st_size) > kMaxStoreBytes) {
        ::close(fd);
        return kBadDb;
    }
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return kAccessDenied;
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        // Repeated here because the file may grow after fstat.
        if (text.size() > kMaxStoreBytes) {
            ::close(fd);
            return kBadDb;
        }
    }
    ::close(fd);

    // The key that V and R lines belong to. It stays null until the first K line, so one of those
    // coming earlier makes the store invalid.
    Node* current = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // The last line may lack its newline.
        if (end == text.npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (line.empty()) continue;
        if (line.size() >= 2 && line.substr(0, 2) == "K ") {
            Root root;
            std::vector<std::string> names;
            std::string_view rest = line.substr(2);
            // Escapes are undone name by name, after the split at '\'.
            if (!split_path(rest, root, names, 3 * kMaxNameLength)) return kBadDb;
            Node* n = &s.hive(root);
            for (const auto& raw : names) {
                std::string name;
                if (!unescape(raw, name) || name.empty() || name.size() > kMaxNameLength) return kBadDb;
                Node* c = n->child(name);
                // Keys already present are reused and missing parents created, so repeated K lines
                // merge into one key.
                n = c ? c : n->add_child(name);
            }
            current = n;
        } else if (line.size() >= 2 && line.substr(0, 2) == "V " && current) {
            std::string_view rest = line.substr(2);
            std::size_t eq = rest.find('=');
            if (eq == rest.npos) return kBadDb;
            std::string name, value;
            if (!unescape(rest.substr(0, eq), name) || !unescape(rest.substr(eq + 1), value)) return kBadDb;
            current->set(name, value);
        } else if (line == "R" && current) {
            current->read_only = true;
        } else {
            return kBadDb;
        }
    }
    return kSuccess;
}

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the loop goes on from what was accepted. A
        // result of 0 counts as failure, or the loop could spin forever.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Visits every key of a subtree in order, parents first, without recursion.
template <class F>
void walk(Node& top, std::vector<std::string> prefix, F&& visit) {
    struct Item {
        Node* node;
        // How many names lie above the node; for top, the whole prefix.
        std::size_t depth;
    };
    std::vector<Item> stack{{&top, prefix.size()}};
    std::vector<std::string> names = std::move(prefix);
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        // Cuts the path back to the parent before adding this name. After A\A1, the sibling B has
        // depth 0, so the list shrinks to nothing and becomes just B.
        names.resize(it.depth);
        if (it.node != &top) names.push_back(it.node->name);
        visit(*it.node, names);
        // Pushed in reverse, so that the first child is popped first and its subtree is finished
        // before the next child.
        for (auto c = it.node->children.rbegin(); c != it.node->children.rend(); ++c)
            stack.push_back({c->get(), names.size()});
    }
}

LONG save(Store& s) {
    std::string text;
    for (Root r : {Root::LocalMachine, Root::ClassesRoot}) {
        walk(s.hive(r), {}, [&](Node& n, const std::vector<std::string>& names) {
            text += "K ";
            text += hive_name(r);
            // Each name is escaped before joining, so the backslashes added here are the only
            // separators.
            for (const auto& nm : names) text += "\\" + escape(nm, true);
            text += "\n";
            // R and V lines must directly follow their K line, because load() applies them to the
            // last key read.
            if (n.read_only) text += "R\n";
            for (const auto& [k, v] : n.values) text += "V " + escape(k, true) + "=" + escape(v, false) + "\n";
        });
    }
    // Written beside the file the name reaches and renamed over it when
    // complete: a symbolic link stays a link, the file keeps its mode.
    kv::StagedOutput out;
    std::FILE* f = out.open(s.file, "wb");
    if (!f) return kAccessDenied;
    bool ok = write_all(::fileno(f), text);
    // fclose stands first so that the file is closed even after a failed write, and an error it
    // reports also counts.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        out.discard();
        return kWriteFault;
    }
    if (out.commit() != 0) return kWriteFault;
    return kSuccess;
}

// An empty path gives the hive itself. The pointer is valid only as long as the Store.
Node* find(Store& s, Root root, const std::vector<std::string>& path) {
    Node* n = &s.hive(root);
    for (const auto& name : path) {
        n = n->child(name);
        if (!n) return nullptr;
    }
    return n;
}

// Walks the complete subtree, top included; the paths are not needed, so the prefix is empty.
bool any_read_only(Node& top) {
    bool found = false;
    walk(top, {}, [&](Node& n, const std::vector<std::string>&) { found = found || n.read_only; });
    return found;
}

bool valid_path(const std::vector<std::string>& path) {
    if (path.size() > kMaxDepth) return false;
    return std::all_of(path.begin(), path.end(), [](const std::string& n) { return valid_name(n); });
}

}  // namespace

bool parse_key_name(std::string_view text, Root& root, std::vector<std::string>& path) {
    return split_path(text, root, path);
}

// Uses the short hive name whatever form was parsed: HKEY_LOCAL_MACHINE\A comes back as HKLM\A.
// Names are not escaped here.
std::string key_name(Root root, const std::vector<std::string>& path) {
    std::string out = hive_name(root);
    for (const auto& n : path) out += "\\" + n;
    return out;
}

LONG open_key(Root root, const std::vector<std::string>& path, bool write, Key& out) {
    if (!valid_path(path)) return kInvalidParameter;
    Store s;
    if (LONG e = load(s)) return e;
    Node* n = find(s, root, path);
    if (!n) return kFileNotFound;
    if (write && n->read_only) return kAccessDenied;
    // Records the path as the caller spelled it; out is not touched on an error.
    out = Key{root, path, write};
    return kSuccess;
}

// Opens the key for writing, creating missing parents on the way. With A present and A\B\C asked
// for, B and C are added and saved once.
LONG create_key(Root root, const std::vector<std::string>& path, Key& out) {
    if (!valid_path(path)) return kInvalidParameter;
    Store s;
    if (LONG e = load(s)) return e;
    Node* n = &s.hive(root);
    bool changed = false;
    for (const auto& name : path) {
        Node* c = n->child(name);
        if (!c) {
            // A read-only key refuses new subkeys, but the path may pass through it to keys that
            // already exist.
            if (n->read_only) return kAccessDenied;
            c = n->add_child(name);
            changed = true;
        }
        n = c;
    }
    // Can only stop a key that was there before, since new nodes start out writable.
    if (n->read_only) return kAccessDenied;
    // Nothing is written when the whole path existed.
    if (changed)
        if (LONG e = save(s)) return e;
    out = Key{root, path, true};
    return kSuccess;
}

LONG set_value(const Key& key, std::string_view name, std::string_view value) {
    if (!key.write) return kAccessDenied;
    Store s;
    if (LONG e = load(s)) return e;
    Node* n = find(s, key.root, key.path);
    if (!n) return kKeyDeleted;
    // Tested again although the key was opened for writing, since it may have been marked
    // read-only in the meantime.
    if (n->read_only) return kAccessDenied;
    n->set(name, value);
    return save(s);
}

// Needs no write access. A missing key gives kKeyDeleted and a missing value kFileNotFound, and
// out is set only on success.
LONG query_value(const Key& key, std::string_view name, std::string& out) {
    Store s;
    if (LONG e = load(s)) return e;
    Node* n = find(s, key.root, key.path);
    if (!n) return kKeyDeleted;
    for (const auto& [k, v] : n->values)
        if (equal_nocase(k, name)) {
            out = v;
            return kSuccess;
        }
    return kFileNotFound;
}

LONG delete_value(const Key& key, std::string_view name) {
    if (!key.write) return kAccessDenied;
    Store s;
    if (LONG e = load(s)) return e;
    Node* n = find(s, key.root, key.path);
    if (!n) return kKeyDeleted;
    if (n->read_only) return kAccessDenied;
    auto it = std::find_if(n->values.begin(), n->values.end(), [&](const auto& p) { return equal_nocase(p.first, name); });
    if (it == n->values.end()) return kFileNotFound;
    n->values.erase(it);
    return save(s);
}

// Removes one direct subkey, named without a path, and everything below it.
LONG delete_tree(const Key& key, std::string_view name) {
    if (!key.write) return kAccessDenied;
    if (!valid_name(name)) return kInvalidParameter;
    Store s;
    if (LONG e = load(s)) return e;
    Node* parent = find(s, key.root, key.path);
    if (!parent) return kKeyDeleted;
    auto it = std::find_if(parent->children.begin(), parent->children.end(),
                           [&](const std::unique_ptr<Node>& c) { return equal_nocase(c->name, name); });
    if (it == parent->children.end()) return kFileNotFound;
    // One read-only key anywhere in the subtree blocks the whole deletion, so no part of it is
    // removed alone.
    if (parent->read_only || any_read_only(**it)) return kAccessDenied;
    // Taken apart bottom-up so that a deep tree does not recurse.
    std::unique_ptr<Node> gone = std::move(*it);
    // The moved-from slot still holds a null pointer, which child() would dereference, so it is
    // erased.
    parent->children.erase(it);
    std::vector<std::unique_ptr<Node>> pending;
    pending.push_back(std::move(gone));
    while (!pending.empty()) {
        std::unique_ptr<Node> n = std::move(pending.back());
        pending.pop_back();
        // The children move to the list before n is destroyed, so each destructor finds only null
        // pointers and goes no deeper.
        for (auto& c : n->children) pending.push_back(std::move(c));
    }
    return save(s);
}

// Needs no Key, and marking a key twice succeeds. The mark covers this key's values and direct
// subkeys; keys below it keep their own setting.
LONG mark_read_only(Root root, const std::vector<std::string>& path) {
    if (!valid_path(path)) return kInvalidParameter;
    Store s;
    if (LONG e = load(s)) return e;
    Node* n = find(s, root, path);
    if (!n) return kFileNotFound;
    n->read_only = true;
    return save(s);
}

LONG dump(Root root, const std::vector<std::string>& path, std::string& out) {
    if (!valid_path(path)) return kInvalidParameter;
    Store s;
    if (LONG e = load(s)) return e;
    Node* top = &s.hive(root);
    std::vector<std::string> spelled;  // the names as the keys keep them
    for (const auto& name : path) {
        top = top->child(name);
        if (!top) return kFileNotFound;
        spelled.push_back(top->name);
    }
    // Cleared only after the path was found, so an error leaves the caller's text alone.
    out.clear();
    walk(*top, spelled, [&](Node& n, const std::vector<std::string>& names) {
        out += key_name(root, names);
        if (n.read_only) out += " (read-only)";
        out += "\n";
        // The default value has an empty name and is shown as @, for example @=[text].
        for (const auto& [k, v] : n.values) out += "  " + (k.empty() ? std::string("@") : k) + "=[" + v + "]\n";
    });
    return kSuccess;
}

}  // namespace kvplat::reg
