// The archiver's texts: messages, error table, usage text and letters.
#pragma once

#include <string_view>

namespace kv::pack {

// Fixed texts and tables for the archiver, with no code that prints or parses. Messages are printf
// formats, so the number and type of their conversions must agree with the arguments at the call.
// Error codes are tied to their texts by a table, and another table maps each accepted letter to
// its kind. Changing a code, a conversion or a letter therefore means checking the matching table
// and the callers together.
inline constexpr std::string_view kProgramName = "kvpack";
inline constexpr std::string_view kBannerTitle = "VRXQ47xx Archiver";
inline constexpr std::size_t kBannerWidth = 40;

// Error codes and their texts (each printed after kErrorPrefix).
enum class Error {
    Write = 0,
    Phase = 1,
    OutOfOrder = 2,
    BadStringTable = 3,
    StringTableOverflow = 4,
    BadOption = 5,
    OnlyOneCommand = 6,
    CannotOpen = 7,
    CannotCreate = 8,
    NotArchive = 9,
    Seek = 10,
    NotFound = 11,
    OutOfMemory = 12,
    // The value 13 is not assigned, so from here on a code is one more than its position in
    // kErrorTexts: CommandFile is 14 but sits at index 13.
    CommandFile = 14,
    NameTooLong = 15,
    WriteFile = 16,
    WouldReplaceInput = 17,
};

struct ErrorText {
    Error code;
    const char* format;  // printf form with up to two %s
};

// Find a row by its code field, not by using the code as an index, because the numbering has a
// gap. In the BadOption text, %.1s prints just the first character of its argument, so "zq" shows
// as `z'.
inline constexpr ErrorText kErrorTexts[] = {
    {Error::Write, "write error\n"},
    {Error::Phase, "phase error on %s\n"},
    {Error::OutOfOrder, "archive '%s' out of order!\n"},
    {Error::BadStringTable, "bad string table for '%s'\n"},
    {Error::StringTableOverflow, "'%s' string table overflow\n"},
    {Error::BadOption, "bad option `%.1s'\n"},
    {Error::OnlyOneCommand, "only one of [%s] allowed\n"},
    {Error::CannotOpen, "cannot open '%s'\n"},
    {Error::CannotCreate, "cannot create '%s' %s\n"},
    {Error::NotArchive, "'%s' not in archive format\n"},
    {Error::Seek, "seek error in '%s'\n"},
    {Error::NotFound, "'%s' not found\n"},
    {Error::OutOfMemory, "out of memory\n"},
    {Error::CommandFile, "cannot open command file %s\n"},
    {Error::NameTooLong, "name too long: '%s'\n"},
    {Error::WriteFile, "cannot write '%s': %s\n"},
    {Error::WouldReplaceInput, "'%s' not extracted: it would replace '%s'\n"},
};

inline constexpr const char* kErrorPrefix = "  -->  error: ";
inline constexpr const char* kFatalLine = "Fatal Internal Error";
inline constexpr const char* kTempArchiveText = "(temp archive)";
inline constexpr const char* kCommandLetters = "arxdt";
inline constexpr const char* kOptionLetters = "quvse";

inline constexpr const char* kNewArchive = "  ==>  new archive '%s'\n";
inline constexpr const char* kBuildingArchive = "  ==>  building archive '%s'\n";
inline constexpr const char* kVerboseAction = "  ==>  %s '%s'\n";
inline constexpr const char* kSymbolDefined = "  ==>  symbol defined: '%s'\n";
inline constexpr const char* kBogusObject = "  -->  warning: '%s' appears to be a bogus object file\n";
inline constexpr const char* kOptionIgnored = "  -->  warning: option %s ignored in file list\n";
// Takes two strings in this order: the full name, then the shortened one.
inline constexpr const char* kNameTruncated = "  ==>  member name '%s', truncated to '%s'\n";
inline constexpr const char* kCouldNotCreateArchive = ">> Could not create archive\n";
inline constexpr const char* kCouldNotCreateTemp = ">> Could not create temp files";
inline constexpr const char* kUnterminatedComment =
    ">> Unterminated comment in command file; aborting!\n";
inline constexpr const char* kUnterminatedQuote =
    ">> Unterminated quote in command file; aborting\n";
inline constexpr const char* kQuoteStartsAt = "   Quote starts at %s\n";

inline constexpr const char* kTableHeading =
    "\n         FILE NAME       SIZE   DATE"
    "\n  ----------------   --------   ------------------------\n";
// Widths 16 and 8 line up with the dashes of kTableHeading. They are minimums, so a longer name is
// not cut but pushes the later columns right. The size must be passed as long long, and the row
// has no newline of its own.
inline constexpr const char* kTableRow = "  %16s   %8lld   %s";

inline constexpr const char* kUsageSyntax = "\n Syntax : %s [%s][%s] archive files ...\n";
// The ten leading blanks match the length of " Syntax : ", so both program names start in the same
// column.
inline constexpr const char* kUsageCommandFile = "          %s @command_file\n";
// Pieces are printed in order, each opening its own line with a newline. A piece that also ends in
// one leaves a blank line before the next heading.
inline constexpr const char* kUsageDetails[] = {
    "\n Commands : (only one may be selected)",
    "\n    a - Add file                   r - Replace file",
    "\n    x - Extract file               d - Delete file",
    "\n    t - Print table of contents\n",
    "\n Options :",
    "\n    q - Quiet mode - Normal status messages supressed",
    "\n    u - Update with newer files (use with 'r' command)",
    "\n    s - Print symbol table contents",
    "\n    v - Verbose\n",
};

// Letters of the commands-and-options argument ('-' is skipped). All but
// 'h' are taken in either case.
enum class LetterKind { Command, Quiet, Update, Symbols, Verbose, Usage };

struct Letter {
    char letter;
    // Five letters share Command, so the kind alone does not say which command was given; the
    // letter has to be kept as well.
    LetterKind kind;
};

// Letters are stored in lower case, so accepting either case is up to the lookup, which must leave
// 'h' out of the folding.
inline constexpr Letter kLetters[] = {
    {'a', LetterKind::Command}, {'r', LetterKind::Command}, {'x', LetterKind::Command},
    {'d', LetterKind::Command}, {'t', LetterKind::Command}, {'q', LetterKind::Quiet},
    {'u', LetterKind::Update},  {'s', LetterKind::Symbols}, {'v', LetterKind::Verbose},
    {'?', LetterKind::Usage},   {'h', LetterKind::Usage},
};

}  // namespace kv::pack
