// The component-model stand-in the plug-in and its test host are built on:
// result codes, identifiers, length-prefixed texts, variants and
// one-dimensional safe arrays, and the two base interfaces. Interfaces are
// abstract classes without data or virtual destructor, so that an object's
// first word points at its table of entry points in declaration order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvplat {

using HRESULT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using BOOL = std::int32_t;
using VARIANT_BOOL = std::int16_t;
using VARTYPE = std::uint16_t;
using DISPID = std::int32_t;
using LCID = std::uint32_t;
using OLECHAR = char16_t;
// A text: points at the first character; the byte length sits in the four
// bytes before it and a terminating zero after the last character.
using BSTR = OLECHAR*;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr HRESULT hr(std::uint32_t v) { return static_cast<HRESULT>(v); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = hr(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = hr(0x80004002);
inline constexpr HRESULT E_POINTER = hr(0x80004003);
inline constexpr HRESULT E_FAIL = hr(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = hr(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = hr(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = hr(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = hr(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = hr(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hr(0x80040111);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hr(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = hr(0x80020003);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = hr(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = hr(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = hr(0x80020007);
inline constexpr HRESULT DISP_E_BADINDEX = hr(0x8002000B);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = hr(0x8002000E);

// A result of the registry (a system error number) as a result code.
constexpr HRESULT hresult_from_error(LONG code) {
    return code <= 0 ? code : hr(0x80070000u | (static_cast<std::uint32_t>(code) & 0xFFFFu));
}
constexpr bool failed(HRESULT h) { return h < 0; }

// The symbolic name of a known code, else "0x" and eight hex digits.
std::string hresult_name(HRESULT h);

struct GUID {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
    friend bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case digits.
std::string guid_text(const GUID& g);
// Reads that form (either case); false when the text is not one.
bool parse_guid(std::string_view text, GUID& out);

inline constexpr GUID IID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr GUID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// ---- texts ----------------------------------------------------------------

BSTR SysAllocStringLen(const OLECHAR* chars, std::uint32_t length);  // null chars: zeros
BSTR SysAllocString(const OLECHAR* chars);
void SysFreeString(BSTR s);
std::uint32_t SysStringLen(BSTR s);  // 0 for null

// Conversions with the ANSI code page, which here is Latin-1: a character
// above 0xFF becomes '?'. to_bstr gives null when memory runs out.
BSTR to_bstr(std::string_view ansi);
std::string from_bstr(BSTR s);

// Releases *slot (when not null) and puts a fresh copy of text there; false
// (and a null *slot) when memory runs out.
bool replace_text(BSTR* slot, std::string_view text);

// Test hook: the next `after` allocations of texts, arrays and variants
// succeed and every later one fails, until called with -1 (never fail).
void fail_allocations_after(long after);

// ---- variants -------------------------------------------------------------

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

struct SAFEARRAY;

struct VARIANT {
    VARTYPE vt;
    std::uint16_t reserved1, reserved2, reserved3;
    union {
        std::int16_t iVal;
        std::int32_t lVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        SAFEARRAY* parray;
        std::int16_t* piVal;
        std::int32_t* plVal;
        VARIANT_BOOL* pboolVal;
        BSTR* pbstrVal;
        VARIANT* pvarVal;
        SAFEARRAY** pparray;
        void* byref;
    };
};

void VariantInit(VARIANT* v);
// Frees what the variant owns (texts, arrays; nothing behind a reference)
// and leaves it empty.
HRESULT VariantClear(VARIANT* v);

// ---- one-dimensional safe arrays ------------------------------------------

struct SAFEARRAYBOUND {
    std::uint32_t cElements;
    std::int32_t lLbound;
};

struct SAFEARRAY {
    std::uint16_t cDims;
    std::uint16_t fFeatures;
    std::uint32_t cbElements;
    std::uint32_t cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

inline constexpr std::uint16_t FADF_BSTR = 0x0100;
inline constexpr std::uint16_t FADF_VARIANT = 0x0800;

// An array of `count` texts (all null) or variants (all empty) with the given
// lower bound; null for another element type or when memory runs out.
SAFEARRAY* SafeArrayCreateVector(VARTYPE element, std::int32_t lower, std::uint32_t count);
HRESULT SafeArrayDestroy(SAFEARRAY* a);
// The element type of an array made here (VT_BSTR or VT_VARIANT), else VT_EMPTY.
VARTYPE safe_array_type(const SAFEARRAY* a);
// The element at index (lower bound based) or null when outside the array.
BSTR* safe_array_text(SAFEARRAY* a, std::int32_t index);
VARIANT* safe_array_variant(SAFEARRAY* a, std::int32_t index);

// ---- base interfaces ------------------------------------------------------

class IUnknown {
public:
    virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;
};

struct DISPPARAMS {
    VARIANT* rgvarg;           // arguments, last one first
    DISPID* rgdispidNamedArgs;
    std::uint32_t cArgs;
    std::uint32_t cNamedArgs;
};

struct EXCEPINFO {
    std::uint16_t wCode;
    std::uint16_t wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    std::uint32_t dwHelpContext;
    void* pvReserved;
    void* pfnDeferredFillIn;
    HRESULT scode;
};

inline constexpr std::uint16_t DISPATCH_METHOD = 1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;
inline constexpr DISPID DISPID_UNKNOWN = -1;

class IDispatch : public IUnknown {
public:
    virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(std::uint32_t index, LCID lcid, void** info) = 0;
    virtual HRESULT GetIDsOfNames(const IID& iid, OLECHAR** names, std::uint32_t count, LCID lcid,
                                  DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, const IID& iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, std::uint32_t* arg_error) = 0;
};

// ASCII case-blind comparison, as the registry and the automation names use.
bool equal_nocase(std::string_view a, std::string_view b);

}  // namespace kvplat
