// Unit tests of the translation engine's data: every cell of the tables and
// vectors against their written form, the two tables defined by their
// differences, and the agreement of each entry with the states it is met in.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/xlate_tables.hpp"

namespace kv::codegen::xlate {
namespace {

// The tables and vectors as they are written down for readers (row = left
// state, columns ACC ACCL ACCH AR PREG TREG TMP TOP MEM CON).
constexpr const char* kWritten = R"(
| `to_accl` | ACCL | 6 -1 6 4 2 0 13 16 9 12 |
| `to_acc_lh` | ACCL, ACCH | 6 -1 -1 4 2 0 13 16 9 12 |
| `to_ar` | AR | 7 7 7 -1 2 0 14 17 10 0 |
| `to_acc` | ACC, ACCL | -1 -1 6 4 1 0 13 16 9 12 |
| `to_acc_any` | ACC, ACCL, ACCH | -1 -1 -1 4 1 0 13 16 9 12 |
| `to_treg` | TREG | 7 7 7 4 2 -1 15 18 11 0 |
| `to_addressable` | TMP, TOP, MEM | 7 7 7 4 2 0 -1 -1 -1 12 |
| `to_accl_top` | ACCL (AR and P spill to TOP) | 6 -1 6 5 3 0 13 16 9 12 |
| `xlate_add` | ACC | ACCL | ACCH | AR | PREG | TREG | TMP | TOP | MEM | CON |
| ACC | 0 | 0 | 0 | 4 | -10 | 0 | -8 | -6 | -4 | -1 |
| ACCL | 0 | 0 | 0 | 4 | -10 | 0 | -8 | -6 | -4 | -1 |
| ACCH | 0 | 0 | 0 | 4 | 2 | 0 | -9 | -7 | -5 | -2 |
| AR | 19 | 19 | 4 | 4 | 4 | 0 | 5 | 4 | 4 | -3 |
| PREG | 19 | 19 | 2 | 1 | 0 | 0 | 1 | 1 | 1 | 1 |
| TREG | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 |
| TMP | 19 | 19 | 19 | 13 | 13 | 0 | 0 | 13 | 13 | 13 |
| TOP | 19 | 19 | 19 | 16 | 16 | 0 | 16 | 0 | 16 | 16 |
| MEM | 19 | 19 | 19 | 9 | 9 | 0 | 9 | 9 | 9 | 9 |
| CON | 19 | 19 | 19 | 19 | 12 | 0 | 12 | 12 | 12 | 20 |
| `xlate_cmpx` | ACC | ACCL | ACCH | AR | PREG | TREG | TMP | TOP | MEM | CON |
| ACC | 0 | 0 | 0 | 4 | 6 | 0 | 6 | 6 | 6 | 6 |
| ACCL | 0 | 0 | 0 | 4 | -10 | 0 | -8 | -6 | -4 | -1 |
| ACCH | 0 | 0 | 0 | 4 | 2 | 0 | 8 | 7 | 7 | 7 |
| AR | 7 | 7 | 7 | 4 | 4 | 0 | 5 | 4 | 4 | 4 |
| PREG | 7 | 7 | 7 | 2 | 0 | 0 | 3 | 2 | 2 | 2 |
| TREG | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 |
| TMP | 8 | 8 | 8 | 13 | 13 | 0 | 0 | 13 | 13 | 13 |
| TOP | 7 | 7 | 7 | 16 | 16 | 0 | 16 | 0 | 16 | 16 |
| MEM | 7 | 7 | 7 | 9 | 9 | 0 | 9 | 9 | 9 | 9 |
| CON | 7 | 7 | 7 | 4 | 12 | 0 | 12 | 12 | 12 | 20 |
| `xlate_logic` | ACC | ACCL | ACCH | AR | PREG | TREG | TMP | TOP | MEM | CON |
| ACC | 0 | 0 | 0 | 4 | 2 | 0 | -1 | -2 | -3 | -4 |
| ACCL | 0 | 0 | 0 | 4 | 2 | 0 | -1 | -2 | -3 | -4 |
| ACCH | 0 | 0 | 0 | 6 | 6 | 0 | 6 | 6 | 6 | -5 |
| AR | 4 | 4 | 6 | 4 | 1 | 0 | 13 | 16 | 4 | 4 |
| PREG | 2 | 2 | 6 | 1 | 0 | 0 | 1 | 1 | 1 | 1 |
| TREG | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 |
| TMP | 19 | 19 | 6 | 13 | 1 | 0 | 0 | 16 | 13 | 12 |
| TOP | 19 | 19 | 6 | 16 | 1 | 0 | 16 | 0 | 16 | 12 |
| MEM | 19 | 19 | 6 | 9 | 1 | 0 | 13 | 16 | 9 | 12 |
| CON | 19 | 19 | 6 | 4 | 1 | 0 | 13 | 16 | 9 | 20 |
| `xlate_mpy` | ACC | ACCL | ACCH | AR | PREG | TREG | TMP | TOP | MEM | CON |
| ACC | 0 | 0 | 0 | 7 | 7 | 7 | 15 | 7 | 7 | 7 |
| ACCL | 0 | 0 | 0 | 7 | 7 | 7 | 15 | 7 | 7 | 7 |
| ACCH | 0 | 0 | 0 | 7 | 7 | 7 | 15 | 7 | 7 | 7 |
| AR | 7 | 7 | 7 | 4 | 4 | 4 | 5 | 4 | 4 | 4 |
| PREG | 7 | 7 | 7 | 2 | 0 | 2 | 15 | 2 | 2 | 2 |
| TREG | 7 | 7 | 7 | 4 | 2 | 0 | -1 | -2 | -3 | -4 |
| TMP | 15 | 15 | 15 | 15 | 15 | 19 | 0 | 15 | 15 | 15 |
| TOP | 7 | 7 | 7 | 18 | 18 | 19 | 18 | 0 | 18 | 18 |
| MEM | 7 | 7 | 7 | 11 | 11 | 19 | 11 | 11 | 11 | 11 |
| CON | 7 | 7 | 7 | 4 | 2 | 19 | 15 | 18 | 11 | 20 |
| `xlate_lact` | ACC | ACCL | ACCH | AR | PREG | TREG | TMP | TOP | MEM | CON |
| ACC | 0 | 0 | 0 | 4 | 2 | 7 | 15 | 18 | 11 | 7 |
| ACCL | 0 | 0 | 0 | 4 | 2 | 7 | 15 | 18 | 11 | 7 |
| ACCH | 0 | 0 | 0 | 4 | 2 | 7 | 15 | 18 | 11 | 7 |
| AR | 7 | 7 | 7 | 4 | 2 | 4 | 15 | 18 | 11 | 4 |
| PREG | 7 | 7 | 7 | 2 | 0 | 2 | 15 | 2 | 2 | 2 |
| TREG | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 |
| TMP | 8 | 8 | 8 | 5 | 3 | -1 | 0 | 18 | 11 | -4 |
| TOP | 7 | 7 | 7 | 4 | 2 | -2 | 15 | 0 | 11 | -5 |
| MEM | 7 | 7 | 7 | 4 | 2 | -3 | 15 | 18 | 11 | -6 |
| CON | 7 | 7 | 7 | 4 | 2 | 12 | 15 | 18 | 11 | 20 |
| `xlate_satl` | ACC | ACCL | ACCH | AR | PREG | TREG | TMP | TOP | MEM | CON |
| ACC | 0 | 0 | 0 | 4 | 2 | 6 | 15 | 18 | 11 | 0 |
| ACCL | 0 | 0 | 0 | 4 | 2 | -1 | 15 | 18 | 11 | 0 |
| ACCH | 0 | 0 | 0 | 4 | 2 | 6 | 15 | 18 | 11 | 0 |
| AR | 7 | 7 | 7 | 4 | 2 | 4 | 15 | 18 | 11 | 0 |
| PREG | 7 | 7 | 7 | 4 | 0 | 2 | 15 | 18 | 11 | 0 |
| TREG | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 |
| TMP | 8 | 8 | 8 | 5 | 3 | 13 | 0 | 18 | 11 | 0 |
| TOP | 7 | 7 | 7 | 4 | 2 | 16 | 15 | 0 | 11 | 0 |
| MEM | 7 | 7 | 7 | 4 | 2 | 9 | 15 | 18 | 11 | 0 |
| CON | 7 | 7 | 7 | 4 | 2 | 12 | 15 | 18 | 11 | 0 |
| `xlate_store` | ACC | ACCL | ACCH | AR | PREG | TREG | TMP | TOP | MEM | CON |
| ACC | 0 | 0 | 0 | 7 | 7 | 0 | 8 | 7 | 7 | 7 |
| ACCL | 0 | 0 | 0 | 7 | 7 | 0 | 8 | 7 | 7 | 7 |
| ACCH | 0 | 0 | 0 | 7 | 7 | 0 | 8 | 7 | 7 | 7 |
| AR | 7 | 7 | 7 | 4 | 2 | 0 | -1 | -1 | -1 | -1 |
| PREG | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 |
| TREG | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 |
| TMP | 14 | 14 | 14 | 14 | 14 | 0 | 0 | 14 | 14 | 14 |
| TOP | 17 | 17 | 17 | 17 | 17 | 0 | 17 | 0 | 17 | 17 |
| MEM | -2 | -2 | -2 | -3 | -4 | 0 | 13 | 16 | 9 | 12 |
| CON | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 20 |
)";

// Holds the text in kWritten after parsing, keyed by the name between the backquotes, so that the
// tests can look up a compiled table or vector by its own name. Tables are filled one cell at a
// time through operator[], which creates the entry when the first cell of a new name arrives.
struct Written {
    std::map<std::string, Table> tables;
    std::map<std::string, Vector> vectors;
};

// Splits a line at the bars and trims the spaces around each piece. Because the line starts with a
// bar, the useful text begins at index 1; the bar at the end adds no further piece, since getline
// finds nothing after it.
std::vector<std::string> cells(const std::string& line) {
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, '|')) {
        // For " ACC " the first non-blank is at 1 and the last at 3, so three characters are kept.
        // A blank piece has neither position and becomes an empty string, which keeps the later
        // pieces at their indexes.
        auto b = cell.find_first_not_of(' ');
        auto e = cell.find_last_not_of(' ');
        out.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
    }
    return out;  // out[0] is the empty text before the first bar
}

// Reads kWritten line by line and tells three kinds apart by the first cell: a quoted name
// beginning with xlate_ opens a table, another quoted name is a complete vector, and anything else
// is the next row of the table opened last. The table name and the row number therefore carry over
// from line to line.
Written parse_written() {
    Written w;
    std::istringstream in(kWritten);
    std::string line, table;
    int row = 0;
    static const char* kRows[] = {"ACC", "ACCL", "ACCH", "AR", "PREG", "TREG", "TMP", "TOP", "MEM", "CON"};
    while (std::getline(in, line)) {
        // The raw string begins with a newline, so the first line read is empty. It would split
        // into no cells, and c.at(1) would throw.
        if (line.empty()) continue;
        auto c = cells(line);
        std::string head = c.at(1);
        if (head.size() > 2 && head.front() == '`') {
            std::string name = head.substr(1, head.size() - 2);
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            if (name.rfind("xlate_", 0) == 0) {
                table = name;
                row = 0;
            } else {
                // Cell 3 holds the ten numbers, parted by spaces. Cell 2, the list of states where
                // the vector stops, is not read here; VectorsStopExactlyAtTheirStates checks those
                // states against the stops mask instead.
                std::istringstream v(c.at(3));
                Vector vec{};
                for (auto& x : vec) {
                    // The number is read into an int first, because extracting into an std::int8_t
                    // would read one character: "6" would give its character code and "-1" just
                    // the minus sign.
                    int n = 0;
                    v >> n;
                    x = static_cast<std::int8_t>(n);
                }
                w.vectors[name] = vec;
            }
            continue;
        }
        // Rows are stored by position, so a row that is out of order in the text would land under
        // the wrong state. Comparing its label with the expected one catches that.
        EXPECT_EQ(head, kRows[row]) << table;
        // The numbers start two cells in, after the empty piece and the row label, so column 0 is
        // cell 2 and column 9 is cell 11.
        for (int col = 0; col < kStateCount; ++col)
            w.tables[table][static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] =
                static_cast<std::int8_t>(std::stoi(c.at(static_cast<std::size_t>(col) + 2)));
        ++row;
    }
    return w;
}

// Compares the compiled data with the parsed text cell by cell. The counts are asserted first, so
// that a heading the parser failed to recognise cannot quietly reduce what is compared.
TEST(XlateTables, EveryWrittenCellMatches) {
    Written w = parse_written();
    ASSERT_EQ(w.tables.size(), 7u);
    ASSERT_EQ(w.vectors.size(), 8u);
    for (const auto& t : kTables) {
        auto it = w.tables.find(std::string(t.name));
        if (it == w.tables.end()) continue;  // the two tables written as differences
        for (int l = 0; l < kStateCount; ++l)
            for (int r = 0; r < kStateCount; ++r)
                EXPECT_EQ((*t.table)[l][r], it->second[l][r]) << t.name << " row " << l << " col " << r;
    }
    // Unlike the tables, a vector without a written form is a failure, and the assertion also
    // protects the use of the iterator below.
    for (const auto& v : kVectors) {
        auto it = w.vectors.find(std::string(v.name));
        ASSERT_NE(it, w.vectors.end()) << v.name;
        for (int s = 0; s < kStateCount; ++s) EXPECT_EQ((*v.vector)[s], it->second[s]) << v.name << " " << s;
    }
}

// xlate_sub and xlate_cmp differ from xlate_add in exactly these cells.
TEST(XlateTables, DifferenceTablesDifferOnlyWhereSaid) {
    struct Diff {
        const Table* table;
        // Left state, right state and the value the table holds there.
        std::vector<std::tuple<int, int, int>> cells;
    };
    // The first entry says that an AR less ACCH reads 7 where xlate_add has 4. The single
    // difference of xlate_cmp replaces the emitter entry -3 with the move 4.
    const Diff diffs[] = {
        {&xlate_sub,
         {{S_AR, S_ACCH, 7}, {S_PREG, S_ACCH, 7}, {S_TOP, S_ACCH, 7}, {S_MEM, S_ACCH, 7},
          {S_CON, S_ACCH, 7}, {S_TMP, S_ACCH, 8}, {S_CON, S_AR, 4}}},
        {&xlate_cmp, {{S_AR, S_CON, 4}}},
    };
    for (const auto& d : diffs) {
        // The expected table is a copy of xlate_add with the listed cells replaced, and the whole
        // of it is compared. A difference that is not listed fails just as a wrong value does.
        Table expect = xlate_add;
        for (auto [l, r, v] : d.cells) {
            EXPECT_NE(expect[l][r], v) << "the difference must change the cell " << l << "," << r;
            expect[l][r] = static_cast<std::int8_t>(v);
        }
        EXPECT_EQ(*d.table, expect);
    }
    // Cells the text relies on.
    EXPECT_EQ(xlate_sub[S_MEM][S_ACC], tr_swap);   // a - b, b in ACC: exchange, NEG
    // A negative entry e selects emitter -e - 1 counted from the start of its group. The ADD group
    // starts at 0, so -4 is E3 and the -3 below is E2.
    EXPECT_EQ(xlate_sub[S_ACC][S_MEM], -4);        // then E3 adds a
    EXPECT_EQ(xlate_cmp[S_AR][S_CON], tr_ar_tmp);
    EXPECT_EQ(xlate_add[S_AR][S_CON], -3);         // E2: no line
}

// Every entry agrees with the states it is read in: a move action moves an
// operand that is in its source state, an emitter accepts both operands, two
// constants fold, and combinations that cannot exist are errors.
TEST(XlateTables, EntriesAgreeWithTheirStates) {
    for (const auto& t : kTables) {
        for (int l = 0; l < kStateCount; ++l) {
            for (int r = 0; r < kStateCount; ++r) {
                int e = (*t.table)[l][r];
                SCOPED_TRACE(std::string(t.name) + " " + std::to_string(l) + "," + std::to_string(r));
                // There is one accumulator, and one each of TMP, TOP, P and T, so two operands
                // cannot both be there. Two ARs, two memory operands or two constants can exist
                // together and are left out of the test for equal states.
                bool both_acc = (kAccStates & bit(State(l))) && (kAccStates & bit(State(r)));
                bool same_scratch = l == r && (l == S_TMP || l == S_TOP || l == S_PREG || l == S_TREG);
                if (both_acc || same_scratch) {
                    EXPECT_EQ(e, 0);
                }
                if (e > 0) {
                    // A positive entry is an index into kActions. The assertion ends the test
                    // before a bad value could index past the array.
                    ASSERT_LT(e, kActionCount);
                    if (e == tr_fold) {
                        EXPECT_TRUE(l == S_CON && r == S_CON);
                    } else if (e != tr_swap) {
                        // A move may apply to either side, so one operand in a source state is
                        // enough. The exchange is exempt because it acts on the pair and not on an
                        // operand in a given state.
                        unsigned from = kActions[static_cast<std::size_t>(e)].from;
                        EXPECT_TRUE((from & bit(State(l))) || (from & bit(State(r)))) << kActions[e].name;
                    }
                } else if (e < 0) {
                    // Entry -10 in the ADD group gives 0 + 10 - 1 = 9, the tenth emitter. The
                    // bound keeps an entry from reaching into the next group, and both operand
                    // masks of the emitter found must include the states of this cell.
                    ASSERT_LE(-e, group_size(t.group));
                    const auto& em = kEmitters[static_cast<std::size_t>(t.group - e - 1)];
                    EXPECT_TRUE(em.left & bit(State(l))) << "E" << t.group - e - 1;
                    EXPECT_TRUE(em.right & bit(State(r))) << "E" << t.group - e - 1;
                }
            }
        }
    }
}

// A negative entry means that the operand is already where the vector wants it. The test works in
// both directions: a state in the stops mask must have a negative entry, and a state outside it
// must not.
TEST(XlateTables, VectorsStopExactlyAtTheirStates) {
    for (const auto& v : kVectors) {
        for (int s = 0; s < kStateCount; ++s) {
            int e = (*v.vector)[s];
            EXPECT_EQ(e < 0, (v.stops & bit(State(s))) != 0) << v.name << " " << s;
            if (e > 0) {
                EXPECT_TRUE(kActions[static_cast<std::size_t>(e)].from & bit(State(s))) << v.name << " " << s;
                // Exchange and fold need two operands, while a vector moves a single one.
                EXPECT_NE(e, tr_swap);
                EXPECT_NE(e, tr_fold);
            }
        }
    }
}

// Entries are relative to a group's start, so the groups must lie end to end in this order. The
// running index must meet the start of each group and finish at the emitter count, which rules out
// gaps and overlaps.
TEST(XlateTables, EmitterGroupsPartitionTheList) {
    const Group groups[] = {G_ADD, G_MPY, G_LACT, G_SATL, G_LOGIC, G_STORE};
    const char* names[] = {"ADD", "MPY", "LACT", "SATL", "LOGIC", "STORE"};
    int next = 0;
    for (std::size_t g = 0; g < 6; ++g) {
        EXPECT_EQ(groups[g], next);
        for (int i = 0; i < group_size(groups[g]); ++i)
            EXPECT_EQ(kEmitters[static_cast<std::size_t>(next + i)].group, names[g]);
        next += group_size(groups[g]);
    }
    EXPECT_EQ(next, kEmitterCount);
    // Two samples check that the action numbers and the rows of kActions still line up.
    EXPECT_EQ(kActions[tr_var_acc].name, "tr_var_acc");
    EXPECT_EQ(kActions[tr_fold].name, "tr_fold");
}

}  // namespace
}  // namespace kv::codegen::xlate
