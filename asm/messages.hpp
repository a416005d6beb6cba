// Reporting of the assembler's coded messages: one per source line, pass 2
// only, printed when the line ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvasm {

// Gives the assembler's message codes their numbers and declares the reporter that collects and
// prints them. The high byte of a code sets its severity: zero is a warning, anything else an
// error. While a line is processed, report keeps a single code; at the line's end flush prints it
// and raises a counter. User messages skip that waiting step but share the counters and the
// last-position record.
struct AsmContext;

// Codes of the messages this assembler reports.
namespace msg {
// The codes from here to 0x001f have a zero high byte, so the reporter counts them as warnings.
inline constexpr std::uint16_t ByteTruncated = 0x0002;
inline constexpr std::uint16_t SymbolTruncated = 0x0006;
inline constexpr std::uint16_t StringTooLong = 0x0007;
inline constexpr std::uint16_t TrailingOperands = 0x0008;
inline constexpr std::uint16_t ImmediateNotAbsolute = 0x0009;
inline constexpr std::uint16_t LineTruncated = 0x0010;
inline constexpr std::uint16_t ValueOutOfRange = 0x0011;
// Counts as a warning, since 0x0012 >> 8 is 0, whereas ValueTruncated, 0x0b08, counts as an error.
inline constexpr std::uint16_t ValueTruncatedWarning = 0x0012;
inline constexpr std::uint16_t BlockOpen = 0x001a;
inline constexpr std::uint16_t AddressIgnored = 0x001f;
// From here on the high byte is non-zero, so each code counts as an error and displaces a waiting
// warning.
inline constexpr std::uint16_t AbsoluteRequired = 0x0100;
inline constexpr std::uint16_t InvalidExpression = 0x0101;
inline constexpr std::uint16_t InvalidComponent = 0x0102;
inline constexpr std::uint16_t InvalidIdentifier = 0x0103;
inline constexpr std::uint16_t IllegalOperation = 0x0105;
inline constexpr std::uint16_t DivideByZero = 0x0106;
inline constexpr std::uint16_t NotTerminated = 0x0107;
inline constexpr std::uint16_t OutOfRange = 0x0108;
inline constexpr std::uint16_t UndefinedMember = 0x0109;
inline constexpr std::uint16_t FloatNotAllowed = 0x010a;
inline constexpr std::uint16_t BadFieldWidth = 0x0200;
inline constexpr std::uint16_t LabelRequired = 0x0203;
inline constexpr std::uint16_t CharOverflow = 0x0205;
inline constexpr std::uint16_t PositiveRequired = 0x0206;
inline constexpr std::uint16_t CommaMissing = 0x0208;
inline constexpr std::uint16_t FilenameMissing = 0x0209;
inline constexpr std::uint16_t SymbolRequired = 0x020c;
inline constexpr std::uint16_t OperandMissing = 0x020d;
inline constexpr std::uint16_t CloseBracketMissing = 0x020f;
inline constexpr std::uint16_t OpenParenExpected = 0x0210;
inline constexpr std::uint16_t CloseParenMissing = 0x0211;
inline constexpr std::uint16_t CloseQuoteMissing = 0x0212;
inline constexpr std::uint16_t StringRequired = 0x0213;
inline constexpr std::uint16_t VersionChanged = 0x0214;
inline constexpr std::uint16_t SyntaxError = 0x0215;
inline constexpr std::uint16_t SectionTooLarge = 0x0216;
inline constexpr std::uint16_t MissingTag = 0x0304;
inline constexpr std::uint16_t UndefinedTag = 0x0305;
inline constexpr std::uint16_t IllegalMember = 0x0306;
inline constexpr std::uint16_t EmptyStructure = 0x0307;
inline constexpr std::uint16_t UnexpectedEndstruct = 0x0308;
inline constexpr std::uint16_t FpInvalid = 0x0500;
inline constexpr std::uint16_t FloatInExpression = 0x0504;
inline constexpr std::uint16_t RefAndDef = 0x0800;
inline constexpr std::uint16_t InvalidOption = 0x0905;
inline constexpr std::uint16_t PassConflict = 0x0917;
inline constexpr std::uint16_t SectionConflict = 0x0918;
inline constexpr std::uint16_t Duplicate = 0x0b00;
inline constexpr std::uint16_t DuplicateMember = 0x0b01;
inline constexpr std::uint16_t InvalidOpcode = 0x0b03;
inline constexpr std::uint16_t InvalidSymbol = 0x0b07;
inline constexpr std::uint16_t ValueTruncated = 0x0b08;
inline constexpr std::uint16_t IllegalLabel = 0x0b0a;
inline constexpr std::uint16_t UndefinedSymbol = 0x0b0c;
inline constexpr std::uint16_t InvalidBinary = 0x0c00;
inline constexpr std::uint16_t InvalidOctal = 0x0c02;
inline constexpr std::uint16_t InvalidDecimal = 0x0c03;
inline constexpr std::uint16_t InvalidFloat = 0x0c04;
inline constexpr std::uint16_t IllegalLocalLabel = 0x0d12;
inline constexpr std::uint16_t BitDefs = 0x0d1f;
inline constexpr std::uint16_t ExternalToExternal = 0x0d21;
inline constexpr std::uint16_t OnlyWithA = 0x0d22;
inline constexpr std::uint16_t SectionNotFound = 0x0d26;
inline constexpr std::uint16_t ExprChanged = 0x0d2a;
}  // namespace msg

// The catalogue text of a code ("" for an unknown one).
std::string_view message_text(std::uint16_t code);

// Only the code that survives a line is printed and counted, so the counters follow printed
// messages, not report calls. flush has to run before the next line starts, or the old code would
// be printed with the new line's text and number.
class Reporter {
public:
    // Pass 2 only: keeps the first error of the line, or its first warning.
    void report(int pass, std::uint16_t code);
    bool pending() const { return pending_; }
    // Meaningful only while pending() is true, because flush leaves the old code in place.
    std::uint16_t pending_code() const { return code_; }
    // Prints the pending message of the line (source line, location line, blank
    // line on stdout; the message in the listing) and counts it.
    void flush(AsmContext& ctx, std::string_view source_line);
    // A user message of .emsg / .wmsg / .mmsg (0, 1, 2).
    void user_message(AsmContext& ctx, int kind, std::string_view text);
    // Drops a waiting message unprinted and forgets the last position, so the next message gets no
    // "LAST ERROR AT" line.
    void reset_counts() { errors = warnings = 0; has_last_ = false; pending_ = false; }

    // The reporter raises this in flush and for user messages of kind 0, not in report.
    int errors = 0;
    int warnings = 0;

private:
    // Writes the previous position to the listing, if that is open, then stores the current one.
    void note_last(AsmContext& ctx);
    bool pending_ = false;
    std::uint16_t code_ = 0;
    // While this is false, the two fields below hold no real position.
    bool has_last_ = false;
    char last_letter_ = ' ';
    int last_line_ = 0;
};

}  // namespace kvasm
