// Message texts of the linker, as the reporter prints them.
#pragma once

namespace kv::link::msg {

// Driver and options.
inline constexpr const char* kCommandLine = "*command line*";
inline constexpr const char* kTitle = "VRXQ47xx COFF Linker";
inline constexpr const char* kOutOfMemory = "out of memory, aborting";
inline constexpr const char* kRIncompatibleS = "-r incompatible with -s (-s ignored)";
// The dash is part of the text, so the argument is the option without it.
inline constexpr const char* kInvalidValue = "invalid value for -%s option";
// Here no dash is supplied, so the argument must bring its own if one is to be shown.
inline constexpr const char* kUnrecognizedOption = "unrecognized option: %s";
inline constexpr const char* kUnrecognizedKeyword = "unrecognized keyword: %s";
inline constexpr const char* kBadEntryName = "-e flag does not specify a legal symbol name";
// Takes three arguments in this order: the byte count as int, the number of hex digits as int for
// the star, and the value as unsigned long. With 2, 4 and 0x12 it ends in "2 bytes: 0012".
inline constexpr const char* kFillTruncated = "fill value on -f flag truncated to %d bytes: %0*lx";
inline constexpr const char* kBadGName = "-g flag does not specify a valid name";
// Takes a single character, not a string, so that one text can serve several flags.
inline constexpr const char* kBadPath = "invalid path specified with -%c flag";
// The limit is an int argument, so the text need not change with it.
inline constexpr const char* kTooManyDirs = "too many -i options, %d allowed";
inline constexpr const char* kPathTooLong = "-i path too long(%s)";
inline constexpr const char* kMissingLName = "missing filename on -l";
inline constexpr const char* kBadMapName = "-m flag does not specify a valid file name";
inline constexpr const char* kBadOutputName = "-o flag does not specify a valid file name";
inline constexpr const char* kBadTaskName = "-t flag does not specify a valid name";
inline constexpr const char* kBadUName = "-u flag does not specify a legal symbol name";
// The dash before the version is in the text; the argument is the version as a string.
inline constexpr const char* kVersionAfterObjects = "Cannot specify COFF version -%s after object modules";
// Promises version 1, so whoever reports this must carry on with version 1.
inline constexpr const char* kIllegalVersion = "illegal COFF version specified, version 1 assumed";
inline constexpr const char* kBadFeedbackName = "--tm_feedback does not specify a file name";
// The name printed is the new one, which is dropped; the file given earlier stays in force.
inline constexpr const char* kFeedbackTwice = "feedback file already specified, ignoring %s";
inline constexpr const char* kTooManyArguments = "too many arguments -- use a command file";
// The first argument says what kind of name it is, the second is the limit as int.
inline constexpr const char* kNameTooLong = "%s name too long (%d characters allowed)";
inline constexpr const char* kAnswerTooLong = "answer too long (%d characters allowed)";
inline constexpr const char* kNoInputFiles = "no input files";

// Input files.
inline constexpr const char* kCantOpen = "can't open file %s for input";
inline constexpr const char* kMissingLNameUse = "missing name on -l; use -l<filename>";
inline constexpr const char* kCantFind = "can't find input file %s";
inline constexpr const char* kCantRead = "can't read file %s";
// The magic number is padded to four hex digits: 0xC2 prints as 00c2. It goes last, after the file
// name.
inline constexpr const char* kUnknownType = "file %s is of unknown type: magic number = %04x";
inline constexpr const char* kCantReadHeader = "can't read file header of file %s";
// Library first, then member. The next text is its counterpart for a plain file and takes one
// name, so a caller has to choose by where the object came from.
inline constexpr const char* kMemberUnknown = "library %s, member %s is of unknown type";
inline constexpr const char* kFileUnknown = "file %s is of unknown type";
// Split like the pair above: two names for an archive member, one for a file in the next text.
inline constexpr const char* kIncompatibleMember = "linking files for incompatible targets (library %s, member %s)";
inline constexpr const char* kIncompatibleFile = "linking files for incompatible targets (file %s)";
inline constexpr const char* kBadSectionHeaders = "fail to read section headers of file %s";
inline constexpr const char* kNoStringTable = "no string table in file %s";
inline constexpr const char* kRelocSeek = "fail to seek to reloc entries of file %s";
// The section name comes before the file name; as both are strings, a swap would compile and print
// a misleading message.
inline constexpr const char* kRelocRead = "fail to read the relocation entries of section %s, file %s";
inline constexpr const char* kSymtabSeek = "fail to seek to symbol table of file %s";
inline constexpr const char* kSymRead = "fail to read symbol table of file %s";
inline constexpr const char* kAuxRead = "fail to read aux entries of file %s";
inline constexpr const char* kStringTableRead = "fail to read string table of file %s";
// Again library before member, with the single-file form below.
inline constexpr const char* kMemberNoReloc = "library %s, member %s has no relocation information";
inline constexpr const char* kFileNoReloc = "file %s has no relocation information";

// Archives.
inline constexpr const char* kArHeader = "can't read archive header from archive %s";
// Brings its own line end, as kArEmpty does; the other texts here have none.
inline constexpr const char* kArNoDirectory = "archive symbol directory is missing from archive %s\n";
inline constexpr const char* kArCount = "can't read archive symbol directory number of symbols from archive %s";
inline constexpr const char* kArEmpty = "archive symbol table is empty in archive %s\n";
inline constexpr const char* kArTooLarge = "archive symbol directory in archive %s is too large";
inline constexpr const char* kArOffsets = "can't read archive symbol directory of archive %s";
inline constexpr const char* kArNames = "can't read archive string table of archive %s";
inline constexpr const char* kArFewNames = "too few symbol names in string table for archive %s";
inline constexpr const char* kArMemberHeader = "can't read archive header of archive %s";
// Member first and archive second, the reverse of the texts that begin with "library".
inline constexpr const char* kArMemberSize = "invalid archive size for member %s of %s";
inline constexpr const char* kArReopen = "can't reopen archive %s";

// Global symbols.
inline constexpr const char* kMultiplyDefined = "symbol %s multiply defined: %s and %s";
// The symbol comes first and the file second. Unlike the text above, it names one place and not
// two.
inline constexpr const char* kAbsMultiplyDefined = "absolute symbol %s in %s is multiply defined";

// Command files.
inline constexpr const char* kIllegalChar = "illegal input character: hex %x";
// The argument is the file that would have gone one level too deep.
inline constexpr const char* kNesting = "command file nesting limit exceeded with file %s";
inline constexpr const char* kSyntaxError = "syntax error";
inline constexpr const char* kStackOverflow = "yacc stack overflow";
// %.8s cuts the name to eight characters, the same part allocate_sections compares when it looks
// up an area. Two longer names that agree that far look the same in these messages.
inline constexpr const char* kAreaLooksLikeAttr = "illegal name for memory area %.8s (looks like attributes)";
inline constexpr const char* kOriginRedefined = "origin redefined for memory area %.8s";
inline constexpr const char* kLengthRedefined = "length redefined for memory area %.8s";
inline constexpr const char* kAreaFillRedefined = "fill value redefined for memory area %.8s";
inline constexpr const char* kIllegalAttr = "illegal memory attributes for %.8s";
inline constexpr const char* kAttrRedefined = "memory attributes redefined for %.8s";
inline constexpr const char* kOriginMissing = "origin missing for memory area %.8s";
// One text covers both cases, a length of 0 and no length at all.
inline constexpr const char* kZeroLength = "zero or missing length for memory area %.8s";
inline constexpr const char* kAreaPastEnd = "memory area %.8s runs past the end of the address space";
inline constexpr const char* kMemoryIgnored = "MEMORY specification ignored";
inline constexpr const char* kBindRedefined = "binding address for %s redefined";
// The two exclude each other because allocate_sections serves bindings first and marks them Done,
// so an area given beside one would have no effect.
inline constexpr const char* kBindAndArea = "cannot specify both binding and memory area for %s";
inline constexpr const char* kAreaRedefined = "memory area for %s redefined";
// The argument names the section. kAlignNotPow2 states the same rule without a name.
inline constexpr const char* kAlignPow2 = "alignment (for %s) must be a power of 2";
inline constexpr const char* kBlockPow2 = "blocking (for %s) must be a power of 2";
inline constexpr const char* kAlignRedefined = "alignment for %s redefined";
inline constexpr const char* kBlockRedefined = "blocking for %s redefined";
// Like its neighbours, this takes the name of the section whose setting was given twice.
inline constexpr const char* kPageRedefined = "memory page for %s redefined";
inline constexpr const char* kTypeOnGroup = "type flags not allowed for GROUP or UNION";
inline constexpr const char* kTypeRedefined = "type flags for %s redefined";
inline constexpr const char* kFillRedefined = "fill value for %s redefined";
inline constexpr const char* kSectionNotBuilt = "section %s not built";
inline constexpr const char* kIllegalOptionInSections = "illegal option within SECTIONS";
inline constexpr const char* kBadFill = "bad fill value";
inline constexpr const char* kStatementIgnored = "statement ignored";
inline constexpr const char* kUnexpectedEof = "unexpected EOF";
inline constexpr const char* kAlignNotPow2 = "alignment must be a power of 2";
inline constexpr const char* kSemicolonRequired = "semicolon required after assignment";

// Expressions and assignments.
inline constexpr const char* kUndefinedInExpr = "undefined symbol in expression";
inline constexpr const char* kDotMisuse = "misuse of DOT symbol in assignment instruction";
inline constexpr const char* kAlignContext = "ALIGN illegal in this context";
inline constexpr const char* kPhyOfDot = "illegal assignment of physical address to DOT";
// Takes the symbol name, as the next text does; the two texts about DOT take no argument.
inline constexpr const char* kPhyAbsolute = "phy of absolute symbol %s is illegal";
inline constexpr const char* kPhyUndefined = "symbol %s is undefined";
inline constexpr const char* kPhyNoDot = "internal error: no symtab entry for DOT";
inline constexpr const char* kPhyOperand = "operand of PHY must be a name";
inline constexpr const char* kIllegalOperator = "illegal operator in expression";
inline constexpr const char* kDivideByZero = "division by zero in expression";
inline constexpr const char* kAbsRedefined = "absolute symbol %s being redefined";
// Symbol first, then the file it came from. The absolute form above has no file to name and takes
// the symbol alone.
inline constexpr const char* kSymRedefined = "symbol %s from file %s being redefined";

}  // namespace kv::link::msg

namespace kv::link::msg {
// Offsets, indexes and sizes of an object that lie outside it.
inline constexpr const char* kBadObjectField = "bad %s in file %s";
// Three strings: what is bad, then the library, then the member. The form above has the file in
// place of the last two.
inline constexpr const char* kBadMemberField = "bad %s in library %s, member %s";
// Tells the user that nothing was loaded, so it suits only a caller that leaves the whole archive
// out.
inline constexpr const char* kArNoDirectoryUsed = "archive %s has no symbol directory; no member loaded";
}  // namespace kv::link::msg
