/*
 * Allocates, converts and frees the texts, variants and arrays passed across the interfaces, names
 * result codes, and turns GUIDs into text and back. A text is one malloc block with its byte
 * length in front, so it must go back through SysFreeString and not a plain free. Ownership nests:
 * clearing a variant destroys its array, and destroying an array clears its variants or frees its
 * texts. Text and array creation share one process-wide counter that can make allocations fail on
 * purpose.
 */
#include "idehook/platform/com.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kvplat {

namespace {

// Allocations still allowed to succeed; a negative value means no limit.
std::atomic<long> g_fail_after{-1};

// One allocation of the stand-in: false when the test hook says it fails.
bool allocation_allowed() {
    // A failed exchange reloads n, so the loop decides again on the current count. With 2 stored,
    // two calls succeed (2 to 1, 1 to 0) and later ones fail, because 0 is never decremented.
    long n = g_fail_after.load();
    while (n >= 0) {
        if (n == 0) return false;
        if (g_fail_after.compare_exchange_weak(n, n - 1)) return true;
    }
    return true;
}

// Counted in characters. Twice this is 0x7FFFFFE0, so the byte length still fits the 32-bit
// prefix.
constexpr std::uint32_t kMaxTextLength = 0x3FFFFFF0u;

}  // namespace

void fail_allocations_after(long after) { g_fail_after.store(after < 0 ? -1 : after); }

std::string hresult_name(HRESULT h) {
    struct Name {
        HRESULT code;
        const char* text;
    };
    static constexpr Name kNames[] = {
        {S_OK, "S_OK"},
        {S_FALSE, "S_FALSE"},
        {E_NOTIMPL, "E_NOTIMPL"},
        {E_NOINTERFACE, "E_NOINTERFACE"},
        {E_POINTER, "E_POINTER"},
        {E_FAIL, "E_FAIL"},
        {E_UNEXPECTED, "E_UNEXPECTED"},
        {E_ACCESSDENIED, "E_ACCESSDENIED"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
        {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
        {DISP_E_UNKNOWNINTERFACE, "DISP_E_UNKNOWNINTERFACE"},
        {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND"},
        {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH"},
        {DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME"},
        {DISP_E_NONAMEDARGS, "DISP_E_NONAMEDARGS"},
        {DISP_E_BADINDEX, "DISP_E_BADINDEX"},
        {DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT"},
    };
    // A code outside the table falls through to hex; the cast to unsigned keeps a negative code at
    // eight digits.
    for (const auto& n : kNames)
        if (n.code == h) return n.text;
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(h));
    return buf;
}

std::string guid_text(const GUID& g) {
    // The text takes 38 characters plus the terminating zero.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2,
                  g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
                  g.data4[7]);
    return buf;
}

bool parse_guid(std::string_view t, GUID& out) {
    // {8-4-4-4-12}
    if (t.size() != 38 || t.front() != '{' || t.back() != '}') return false;
    std::uint8_t bytes[16];
    // Starts after the brace. 16 digit pairs and 4 dashes move pos from 1 to 37, the closing
    // brace, so t[pos + 1] stays inside the 38 characters checked above.
    std::size_t pos = 1;
    int n = 0;
    while (n < 16) {
        if (pos == 9 || pos == 14 || pos == 19 || pos == 24) {
            if (t[pos] != '-') return false;
            ++pos;
            continue;
        }
        auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        int hi = digit(t[pos]), lo = digit(t[pos + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
        pos += 2;
    }
    if (pos != 37) return false;
    // The bytes are in reading order, highest first: "00020400" arrives as 00 02 04 00 and becomes
    // 0x00020400. out is written only here, so a rejected text leaves it as it was.
    out.data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
                bytes[3];
    out.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    out.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) out.data4[i] = bytes[8 + i];
    return true;
}

BSTR SysAllocStringLen(const OLECHAR* chars, std::uint32_t length) {
    // The length is tested first, so an oversized request does not use up one of the counted
    // allocations.
    if (length > kMaxTextLength || !allocation_allowed()) return nullptr;
    // Prefix, characters and terminator: a text of 2 characters takes 4 + 3 * 2 = 10 bytes, and
    // its prefix says 4.
    std::size_t bytes = 4 + (std::size_t{length} + 1) * sizeof(OLECHAR);
    auto* block = static_cast<unsigned char*>(std::malloc(bytes));
    if (!block) return nullptr;
    std::uint32_t byte_length = length * static_cast<std::uint32_t>(sizeof(OLECHAR));
    std::memcpy(block, &byte_length, 4);
    auto* text = reinterpret_cast<OLECHAR*>(block + 4);
    if (chars)
        std::memcpy(text, chars, std::size_t{length} * sizeof(OLECHAR));
    else
        std::memset(text, 0, std::size_t{length} * sizeof(OLECHAR));
    text[length] = 0;
    return text;
}

BSTR SysAllocString(const OLECHAR* chars) {
    if (!chars) return nullptr;
    // An overlong text stops the count one past the limit, which SysAllocStringLen then refuses.
    std::uint32_t n = 0;
    while (chars[n] && n <= kMaxTextLength) ++n;
    return SysAllocStringLen(chars, n);
}

void SysFreeString(BSTR s) {
    // The block begins four bytes before the pointer that callers hold.
    if (s) std::free(reinterpret_cast<unsigned char*>(s) - 4);
}

std::uint32_t SysStringLen(BSTR s) {
    if (!s) return 0;
    std::uint32_t byte_length;
    std::memcpy(&byte_length, reinterpret_cast<unsigned char*>(s) - 4, 4);
    // Comes from the prefix, not from a search for the terminator, so zeros inside the text count
    // as characters.
    return byte_length / sizeof(OLECHAR);
}

BSTR to_bstr(std::string_view ansi) {
    if (ansi.size() > kMaxTextLength) return nullptr;
    BSTR s = SysAllocStringLen(nullptr, static_cast<std::uint32_t>(ansi.size()));
    if (!s) return nullptr;
    // The unsigned cast keeps bytes from 0x80 up in the range 0x80 to 0xFF instead of
    // sign-extending them.
    for (std::size_t i = 0; i < ansi.size(); ++i) s[i] = static_cast<unsigned char>(ansi[i]);
    return s;
}

std::string from_bstr(BSTR s) {
    std::uint32_t n = SysStringLen(s);
    std::string out(n, '\0');
    for (std::uint32_t i = 0; i < n; ++i) out[i] = s[i] > 0xFF ? '?' : static_cast<char>(s[i]);
    return out;
}

bool replace_text(BSTR* slot, std::string_view text) {
    SysFreeString(*slot);
    *slot = to_bstr(text);
    return *slot != nullptr;
}

void VariantInit(VARIANT* v) {
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    // The array flag is tested before the plain text type because it is a bit combined with the
    // element type: an array of texts is VT_ARRAY | VT_BSTR.
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY)
            SafeArrayDestroy(v->parray);
        else if (v->vt == VT_BSTR)
            SysFreeString(v->bstrVal);
    }
    // Emptying the variant drops the freed pointer, so clearing it a second time frees nothing.
    VariantInit(v);
    return S_OK;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE element, std::int32_t lower, std::uint32_t count) {
    std::size_t size;
    std::uint16_t features;
    if (element == VT_BSTR) {
        size = sizeof(BSTR);
        features = FADF_BSTR;
    } else if (element == VT_VARIANT) {
        size = sizeof(VARIANT);
        features = FADF_VARIANT;
    } else {
        return nullptr;
    }
    // One allowance covers both the header and the element block.
    if (count > 0x00FFFFFFu || !allocation_allowed()) return nullptr;
    auto* a = new (std::nothrow) SAFEARRAY{};
    if (!a) return nullptr;
    a->cDims = 1;
    a->fFeatures = features;
    a->cbElements = static_cast<std::uint32_t>(size);
    a->rgsabound[0] = {count, lower};
    if (count) {
        // Zeroed memory makes every text element null, which SysFreeString accepts. With count 0
        // no block is made and pvData stays null.
        a->pvData = std::calloc(count, size);
        if (!a->pvData) {
            delete a;
            return nullptr;
        }
        if (element == VT_VARIANT)
            for (std::uint32_t i = 0; i < count; ++i) VariantInit(static_cast<VARIANT*>(a->pvData) + i);
    }
    return a;
}

HRESULT SafeArrayDestroy(SAFEARRAY* a) {
    if (!a) return S_OK;
    std::uint32_t n = a->rgsabound[0].cElements;
    // The feature flags set at creation decide how the elements are released; this has to happen
    // before their block goes.
    if (a->pvData) {
        if (a->fFeatures & FADF_BSTR)
            for (std::uint32_t i = 0; i < n; ++i) SysFreeString(static_cast<BSTR*>(a->pvData)[i]);
        if (a->fFeatures & FADF_VARIANT)
            for (std::uint32_t i = 0; i < n; ++i) VariantClear(static_cast<VARIANT*>(a->pvData) + i);
        std::free(a->pvData);
    }
    delete a;
    return S_OK;
}

VARTYPE safe_array_type(const SAFEARRAY* a) {
    if (!a) return VT_EMPTY;
    if (a->fFeatures & FADF_BSTR) return VT_BSTR;
    if (a->fFeatures & FADF_VARIANT) return VT_VARIANT;
    return VT_EMPTY;
}

namespace {
void* element(SAFEARRAY* a, std::int32_t index) {
    if (!a || a->cDims != 1 || !a->pvData) return nullptr;
    // Computed in 64 bits, since a large index minus a negative lower bound would overflow 32.
    // With lower bound 1 and 2 elements, index 2 gives offset 1 and index 3 gives null.
    std::int64_t at = std::int64_t{index} - a->rgsabound[0].lLbound;
    if (at < 0 || at >= std::int64_t{a->rgsabound[0].cElements}) return nullptr;
    return static_cast<unsigned char*>(a->pvData) + at * a->cbElements;
}
}  // namespace

BSTR* safe_array_text(SAFEARRAY* a, std::int32_t index) {
    // The type check comes first, so a caller never gets a variant slot as a text pointer; a null
    // array has type VT_EMPTY and gives null too.
    return safe_array_type(a) == VT_BSTR ? static_cast<BSTR*>(element(a, index)) : nullptr;
}

VARIANT* safe_array_variant(SAFEARRAY* a, std::int32_t index) {
    return safe_array_type(a) == VT_VARIANT ? static_cast<VARIANT*>(element(a, index)) : nullptr;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Folds only a to z; accented Latin-1 letters that differ in case stay different.
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace kvplat
