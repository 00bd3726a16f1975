/*
 * Parses INI texts held in memory and compares what the resulting IniFile answers with what the
 * syntax rules demand; no file is read here. Three tables of small texts cover single values,
 * section names and section lines, and each row is parsed afresh, so rows do not depend on one
 * another. The tests after them cover the lifetime of the parsed text, long and very numerous
 * entries, and pseudo-random input. The random tests compare the queries with each other instead
 * of with fixed answers: a name that is listed must also be found, and its lines must be readable
 * as keys.
 */
#include "platform/ini/ini_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
namespace {

using namespace std::string_literals;

// One key lookup: the file text, the section and key asked for, and the
// value expected (nothing when the key must not be found).
struct ValueCase {
    const char* what;
    // A std::string and not a char pointer, because some rows hold NUL bytes. Those rows need the
    // s suffix on the literal; without it the text would end at the first NUL.
    std::string text;
    std::string section;
    std::string key;
    // nullopt and an empty string are different answers: "k=" is a key with an empty value, while
    // "k" without = is no key at all.
    std::optional<std::string> expected;
};

// Blanks are trimmed before quotes are looked at, and one matching outer pair is then removed. So
// k=" v " keeps its inner blanks, and k=""v"" loses only the outer pair and gives "v" with its
// quotes. Where names repeat, the first section and the first key in it decide, even if that key
// is empty: "a=" followed by "a=2" gives an empty value, not 2.
const ValueCase kValueCases[] = {
    // Line ends.
    {"CR LF line ends", "[s]\r\nk=v\r\nk2=w\r\n", "s", "k2", "w"},
    {"LF line ends", "[s]\nk=v\nk2=w\n", "s", "k2", "w"},
    {"CR line ends", "[s]\rk=v\rk2=w\r", "s", "k2", "w"},
    {"mixed line ends", "[s]\rk=v\nk2=w\r\nk3=x", "s", "k3", "x"},
    {"CR ends a line inside what looks like a value", "[s]\nk=a\rb=c\n", "s", "k", "a"},
    {"the line after a lone CR is a key", "[s]\nk=a\rb=c\n", "s", "b", "c"},
    {"last line without a line break", "[s]\nk=v", "s", "k", "v"},
    {"blank lines between", "\n\n[s]\n\n\r\n\rk=v\n\n", "s", "k", "v"},
    // Case of names.
    {"section name without regard to case", "[MySec]\nk=v\n", "mYsEC", "k", "v"},
    {"key name without regard to case", "[s]\nMyKey=v\n", "s", "MYKEY", "v"},
    {"value keeps its case", "[s]\nk=MiXeD\n", "s", "k", "MiXeD"},
    {"letters beyond ASCII compare exactly", "[\xC3\x84]\nk=v\n", "\xC3\xA4", "k", std::nullopt},
    {"letters beyond ASCII found as written", "[\xC3\x84]\nk=v\n", "\xC3\x84", "k", "v"},
    // Blanks.
    {"blanks around the section name", "[ \t s \v\f]\nk=v\n", "s", "k", "v"},
    {"blanks around the header line", " \t [s] \t\nk=v\n", "s", "k", "v"},
    {"blanks around key and value", "[s]\n \t k \f = \v v w \t \n", "s", "k", "v w"},
    {"blanks inside a section name stay", "[a b]\nk=v\n", "a b", "k", "v"},
    {"blanks inside a key name stay", "[s]\nmy key=v\n", "s", "my key", "v"},
    {"section and key asked with blanks", "[s]\nk=v\n", " \ts ", " k\t", "v"},
    // Headers.
    {"header name runs to the last ]", "[a]b]\nk=v\n", "a]b", "k", "v"},
    {"header name is not cut at the first ]", "[a]b]\nk=v\n", "a", "k", std::nullopt},
    {"text after the last ] is ignored", "[s] trailing words\nk=v\n", "s", "k", "v"},
    {"header with [ inside", "[a[b]\nk=v\n", "a[b", "k", "v"},
    {"[ without ] is no header", "[s]\nk=1\n[t\nk2=2\n", "t", "k2", std::nullopt},
    {"[ without ] belongs to the current section", "[s]\nk=1\n[t=x\n", "s", "[t", "x"},
    {"a line after [ without ] stays in the section", "[s]\nk=1\n[t\nk2=2\n", "s", "k2", "2"},
    {"empty header opens an unnamed section", "[s]\nk=1\n[]\nk2=2\n", "s", "k2", std::nullopt},
    {"empty header cannot be asked for", "[]\nk=v\n", "", "k", std::nullopt},
    {"blank header cannot be asked for", "[  ]\nk=v\n", " ", "k", std::nullopt},
    {"empty section name asked", "[s]\nk=v\n", "", "k", std::nullopt},
    // Comments.
    {"; starts a comment", "[s]\n;k=v\n", "s", ";k", std::nullopt},
    {"; after blanks starts a comment", "[s]\n \t;k=v\n", "s", ";k", std::nullopt},
    {"a commented header opens nothing", "[s]\n;[t]\nk=v\n", "s", "k", "v"},
    {"# starts no comment", "[s]\n#k=v\n", "s", "#k", "v"},
    {"no comment at the end of a line", "[s]\nk=v ; note\n", "s", "k", "v ; note"},
    // Lines outside sections.
    {"lines before the first header belong to no section", "k=v\n[s]\nj=w\n", "s", "k", std::nullopt},
    {"lines before the first header are not an empty section", "k=v\n[s]\n", "", "k", std::nullopt},
    // Keys.
    {"line without = is not a key", "[s]\nk\n", "s", "k", std::nullopt},
    {"line without = does not hide a later key", "[s]\nk\nk=v\n", "s", "k", "v"},
    {"empty value is present", "[s]\nk=\n", "s", "k", ""},
    {"value of blanks is empty", "[s]\nk= \t \n", "s", "k", ""},
    {"the first = separates name and value", "[s]\nk=a=b\n", "s", "k", "a=b"},
    {"empty key name is never found", "[s]\n=v\n", "s", "", std::nullopt},
    {"missing key", "[s]\nk=v\n", "s", "other", std::nullopt},
    {"missing section", "[s]\nk=v\n", "t", "k", std::nullopt},
    {"empty file", "", "s", "k", std::nullopt},
    // Quotes.
    {"double quotes removed", "[s]\nk=\"v w\"\n", "s", "k", "v w"},
    {"single quotes removed", "[s]\nk='v w'\n", "s", "k", "v w"},
    {"blanks inside quotes stay", "[s]\nk=\" v \"\n", "s", "k", " v "},
    {"empty quotes give an empty value", "[s]\nk=\"\"\n", "s", "k", ""},
    {"only one pair removed", "[s]\nk=\"\"v\"\"\n", "s", "k", "\"v\""},
    {"mismatched quotes stay", "[s]\nk=\"v'\n", "s", "k", "\"v'"},
    {"a lone quote stays", "[s]\nk=\"\n", "s", "k", "\""},
    {"a quote at the start only stays", "[s]\nk=\"a\"b\n", "s", "k", "\"a\"b"},
    {"a quote at the end only stays", "[s]\nk=a\"\n", "s", "k", "a\""},
    {"quotes inside stay", "[s]\nk=a \"b\" c\n", "s", "k", "a \"b\" c"},
    // Duplicates.
    {"of two equal sections the first is searched", "[s]\na=1\n[S]\na=2\nb=3\n", "s", "a", "1"},
    {"keys of a later equal section are not seen", "[s]\na=1\n[S]\na=2\nb=3\n", "s", "b", std::nullopt},
    {"of two equal keys the first wins", "[s]\na=1\nA=2\n", "s", "a", "1"},
    {"an empty first key still wins", "[s]\na=\na=2\n", "s", "a", ""},
    {"sections between duplicates are searched", "[s]\na=1\n[t]\nb=2\n[s]\nc=3\n", "t", "b", "2"},
    // Bytes.
    {"NUL bytes are ordinary characters", "[s]\nk=a\0b\n"s, "s", "k", "a\0b"s},
    {"NUL byte in a key name", "[s]\nk\0x=v\n"s, "s", "k\0x"s, "v"},
    {"byte-order mark before the first header", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", "v"},
    {"high bytes in a value", "[s]\nk=\xFF\xFE\x80\n", "s", "k", "\xFF\xFE\x80"},
};

TEST(IniFileTest, ValueTable) {
    for (const ValueCase& c : kValueCases) {
        SCOPED_TRACE(c.what);
        const IniFile file = IniFile::parse(c.text);
        // Compares optionals, so a row fails if an absent key comes back as an empty value or the
        // other way round.
        EXPECT_EQ(file.value(c.section, c.key), c.expected);
    }
}

// One section-name list: the file text and the names expected.
struct NamesCase {
    const char* what;
    std::string text;
    // In file order and with the case of the file, although lookups ignore case; equal names are
    // listed once for each header.
    std::vector<std::string> expected;
};

// A header whose name is empty after trimming is not listed, though it still ends the section
// before it. Thus [a], [], [  ], [b] gives just a and b.
const NamesCase kNamesCases[] = {
    {"no sections", "k=v\n", {}},
    {"empty file", "", {}},
    {"file order", "[b]\n[a]\n[c]\n", {"b", "a", "c"}},
    {"duplicates included, as written", "[a]\nk=1\n[b]\n[A]\n[a]\n", {"a", "b", "A", "a"}},
    {"names trimmed", "[ a ]\n\t[\tb\t]\t\n", {"a", "b"}},
    {"name to the last ]", "[a]b] x\n", {"a]b"}},
    {"unnamed headers skipped", "[a]\n[]\n[  ]\n[b]\n", {"a", "b"}},
    {"commented headers skipped", "[a]\n;[b]\n[c]\n", {"a", "c"}},
    {"[ without ] is no header", "[a]\n[b\n", {"a"}},
    {"# does not comment a header", "#x\n[a]\n", {"a"}},
    {"CR only", "[a]\r[b]\r", {"a", "b"}},
    {"name holding +", "[a+b]\n", {"a+b"}},
};

TEST(IniFileTest, SectionNamesTable) {
    for (const NamesCase& c : kNamesCases) {
        SCOPED_TRACE(c.what);
        const IniFile file = IniFile::parse(c.text);
        EXPECT_EQ(file.sectionNames(), c.expected);
        // The count follows the same rule as the list: duplicates count, unnamed headers do not.
        EXPECT_EQ(file.sectionCount(), c.expected.size());
    }
}

// One section read: the file text, the section, and the lines expected
// (nothing when the section must not be found).
struct LinesCase {
    const char* what;
    std::string text;
    std::string section;
    // An empty vector means that the section exists but has no lines, as for a in "[a]\n[b]";
    // nullopt means that there is no such section.
    std::optional<std::vector<std::string>> expected;
};

// Lines come back normalised, not raw: the ends are trimmed and the blanks around the first = are
// dropped, so "k = a = b" becomes "k=a = b" with the second = untouched. Unlike value(), this
// query keeps quotes, repeated keys, lines without = and lines with an empty key name.
const LinesCase kLinesCases[] = {
    {"the profile functions' own example",
     "[section1]\r\nname1=val1\r\nname2=\r\nname3\r\nname4=val4\r\n[section2]\r\n",
     "section1",
     std::vector<std::string>{"name1=val1", "name2=", "name3", "name4=val4"}},
    {"empty section", "[a]\n[b]\nk=v\n", "a", std::vector<std::string>{}},
    {"missing section", "[a]\nk=v\n", "b", std::nullopt},
    {"comments and blank lines left out", "[a]\n;c\n\n k=v\n  ;d=e\n", "a", std::vector<std::string>{"k=v"}},
    {"lines trimmed, blanks around = removed", "[a]\n  k  =  v w  \n\t x y \t\n", "a",
     std::vector<std::string>{"k=v w", "x y"}},
    {"values not unquoted", "[a]\nk=\"v\"\nj='w'\n", "a", std::vector<std::string>{"k=\"v\"", "j='w'"}},
    {"order as written, equal keys included", "[a]\nb=2\na=1\nB=3\n", "a",
     std::vector<std::string>{"b=2", "a=1", "B=3"}},
    {"# lines included", "[a]\n#x=1\n", "a", std::vector<std::string>{"#x=1"}},
    {"empty key name included", "[a]\n=v\n", "a", std::vector<std::string>{"=v"}},
    {"the first of two equal sections", "[a]\nk=1\n[A]\nk=2\n", "A", std::vector<std::string>{"k=1"}},
    {"section name without regard to case, trimmed", "[Abc]\nk=1\n", " aBC ", std::vector<std::string>{"k=1"}},
    {"ends at the next header", "[a]\nk=1\n[b]\nj=2\n", "a", std::vector<std::string>{"k=1"}},
    {"ends at an unnamed header", "[a]\nk=1\n[]\nj=2\n", "a", std::vector<std::string>{"k=1"}},
    {"[ without ] included", "[a]\n[b\nk=1\n", "a", std::vector<std::string>{"[b", "k=1"}},
    {"the first = splits", "[a]\nk = a = b\n", "a", std::vector<std::string>{"k=a = b"}},
    {"NUL bytes kept", "[a]\nk=x\0y\n"s, "a", std::vector<std::string>{"k=x\0y"s}},
};

TEST(IniFileTest, SectionLinesTable) {
    for (const LinesCase& c : kLinesCases) {
        SCOPED_TRACE(c.what);
        const IniFile file = IniFile::parse(c.text);
        EXPECT_EQ(file.sectionLines(c.section), c.expected);
        // Must agree with sectionLines() for an empty section too, where there are no lines but
        // the section is found.
        EXPECT_EQ(file.hasSection(c.section), c.expected.has_value());
    }
}

TEST(IniFileTest, DefaultIsEmpty) {
    // A default-made object has to answer queries without parse() having run, in the same way as a
    // parsed empty text.
    const IniFile file;
    EXPECT_EQ(file.sectionCount(), 0u);
    EXPECT_TRUE(file.sectionNames().empty());
    EXPECT_EQ(file.value("s", "k"), std::nullopt);
    EXPECT_EQ(file.sectionLines("s"), std::nullopt);
}

TEST(IniFileTest, CopiesShareTheParsedText) {
    std::optional<IniFile> copy;
    {
        std::string text = "[s]\nk=v\n";
        const IniFile file = IniFile::parse(text);
        copy = file;
        // Overwrites the caller's string in place with the same length. A parser that kept views
        // into it would now read only x characters.
        text.assign(text.size(), 'x');  // the file keeps its own text
    }
    // The object that was copied has been destroyed with the block, so the copy must keep the
    // parsed text alive by itself.
    EXPECT_EQ(copy->value("s", "k"), "v");
    // From here on only the moved-to object is used; nothing is assumed about what the move leaves
    // in copy.
    IniFile moved = std::move(*copy);
    EXPECT_EQ(moved.value("S", "K"), "v");
}

TEST(IniFileTest, SmallStringTextSurvivesMoves) {
    // A text short enough for the small-string buffer must not leave the
    // parsed views dangling when the file object moves.
    std::vector<IniFile> files;
    // There is no reserve(), so the vector reallocates as it grows and transfers its elements to
    // new addresses again and again. The text has 7 characters; a view into a string's inline
    // buffer would still point to the old address after such a transfer.
    for (int i = 0; i < 64; ++i) files.push_back(IniFile::parse("[a]\nb=c"));
    for (const IniFile& f : files) EXPECT_EQ(f.value("a", "b"), "c");
}

// The buffers of the original (254-character values, 2,048-character section
// lists, 1,024-byte sections) are not imposed.
TEST(IniFileTest, LongValueReadWhole) {
    const std::string value(10000, 'v');
    const IniFile file = IniFile::parse("[s]\nk=" + value + "\n");
    EXPECT_EQ(file.value("s", "k"), value);
    // 300 characters plus the two quotes written over the ends. The text has no final line break
    // either, so the closing quote is the last byte of the input.
    std::string quoted(302, 'q');
    quoted.front() = quoted.back() = '"';
    EXPECT_EQ(IniFile::parse("[s]\nk=" + quoted).value("s", "k"), std::string(300, 'q'));
}

TEST(IniFileTest, LongSectionListReadWhole) {
    std::string text;
    std::vector<std::string> expected;
    std::size_t total = 0;
    // Runs until the names, each counted with one separator, pass 5,000 characters. The first ten
    // take 17 each, the next ninety 18 and the rest 19, so it stops after 269 names.
    for (int i = 0; total <= 5000; ++i) {
        std::string name = "Section number " + std::to_string(i);
        total += name.size() + 1;
        text += "[" + name + "]\nk=" + std::to_string(i) + "\n";
        expected.push_back(std::move(name));
    }
    const IniFile file = IniFile::parse(text);
    EXPECT_EQ(file.sectionNames(), expected);
    // Each section stores its own number and numbering starts at 0, so the last of n sections
    // holds n - 1, here 268. This shows that the end of the text was indexed and not just listed.
    EXPECT_EQ(file.value(expected.back(), "k"), std::to_string(expected.size() - 1));
}

TEST(IniFileTest, LongSectionReadWhole) {
    std::string text = "[big]\n";
    std::vector<std::string> expected;
    std::size_t bytes = 0;
    // Stops once the lines, each counted with one terminator, pass 4,096 bytes: 10 lines of 20, 90
    // of 22 and 80 of 24 make 4,100, so there are 180 lines.
    for (int i = 0; bytes <= 4096; ++i) {
        std::string line = "key" + std::to_string(i) + "=value number " + std::to_string(i);
        bytes += line.size() + 1;
        text += line + "\r\n";
        expected.push_back(std::move(line));
    }
    // A second section shows that the long one ends at the next header and not merely at the end
    // of the text.
    text += "[after]\nk=v\n";
    const IniFile file = IniFile::parse(text);
    EXPECT_EQ(file.sectionLines("big"), expected);
    EXPECT_EQ(file.value("big", "key" + std::to_string(expected.size() - 1)),
              "value number " + std::to_string(expected.size() - 1));
}

TEST(IniFileTest, HundredThousandSections) {
    // Parsing is linear and lookups are hash probes: a 100,000-section file
    // with 300,000 keys parses in well under a second. (No timing assertion;
    // a quadratic reader would make this test time out.)
    constexpr int kSections = 100000;
    std::string text;
    text.reserve(kSections * 60);
    for (int i = 0; i < kSections; ++i) {
        const std::string n = std::to_string(i);
        text += "[Tree" + n + "]\r\nDataSource=TEXT\r\nFilePathName=/t/" + n + ".txt\r\nACL=g" + n + "\r\n";
    }
    const IniFile file = IniFile::parse(text);
    // An ASSERT, because the samples below would only repeat the same failure if sections were
    // missing.
    ASSERT_EQ(file.sectionCount(), static_cast<std::size_t>(kSections));
    // Steps of 997 sample 101 sections, from 0 to 99700, spread over the whole file. The names are
    // asked in another case than written, so the index must match without regard to case at this
    // size too.
    for (int i = 0; i < kSections; i += 997) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(file.value("TREE" + n, "filepathname"), "/t/" + n + ".txt");
    }
    EXPECT_EQ(file.value("Tree99999", "ACL"), "g99999");
    EXPECT_EQ(file.sectionNames().back(), "Tree99999");
    EXPECT_EQ(file.sectionLines("Tree5")->size(), 3u);
}

TEST(IniFileTest, ManyEqualKeysAndSectionsStayLinear) {
    // Equal names must not degrade the hash index (all hit one bucket chain
    // only if the index were keyed badly).
    std::string text;
    // Makes 50,000 sections of one key each, all with the same name. The next loop adds its keys
    // to the last of them, which so ends up with 50,001 equal keys.
    for (int i = 0; i < 50000; ++i) text += "[same]\nk=" + std::to_string(i) + "\n";
    for (int i = 0; i < 50000; ++i) text += "k=" + std::to_string(i) + "\n";
    const IniFile file = IniFile::parse(text);
    EXPECT_EQ(file.sectionCount(), 50000u);
    // Only the first section is searched, and its one line is k=0. The long last section is parsed
    // but cannot be reached by name.
    EXPECT_EQ(file.value("same", "k"), "0");
    EXPECT_EQ(file.sectionLines("same")->size(), 1u);
}

// A small deterministic generator for the garbage tests.
std::uint64_t nextRandom(std::uint64_t& state) {
    // A xorshift step. The state must not be zero, since zero would stay zero for ever; both
    // callers start from a fixed non-zero seed, which also makes a failure repeatable.
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

TEST(IniFileTest, BinaryGarbageDoesNotCrash) {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::string bytes(1 << 20, '\0');
    // Keeps the low byte of each number, so every byte value can occur, line breaks and brackets
    // included. That is how a megabyte of noise still yields headers.
    for (char& c : bytes) c = static_cast<char>(nextRandom(state));
    const IniFile file = IniFile::parse(bytes);
    const std::vector<std::string> names = file.sectionNames();
    EXPECT_EQ(names.size(), file.sectionCount());
    for (const std::string& name : names) {
        // The names come from the file itself, so each must be found again. The two calls after
        // this one have their results discarded: they only have to return.
        EXPECT_TRUE(file.hasSection(name));
        (void)file.sectionLines(name);
        (void)file.value(name, "k");
    }
}

TEST(IniFileTest, RandomSyntaxKeepsItsInvariants) {
    // Texts made of the characters that matter to the syntax; every name
    // listed must be found again, and every key line of a found section must
    // be readable.
    static constexpr char kAlphabet[] = {'[', ']', '=', ';', '#', '\r', '\n', ' ', '\t', '"', '\'', 'a', 'B', '\0'};
    std::uint64_t state = 12345;
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 79, so empty texts occur as well. Short texts over a small
        // alphabet make odd combinations, such as a header cut off by the end of the text,
        // frequent.
        std::string text(nextRandom(state) % 80, ' ');
        // sizeof gives 14, the number of characters listed: the array is built from single
        // characters, so it has no terminator beyond the NUL that is listed on purpose.
        for (char& c : text) c = kAlphabet[nextRandom(state) % sizeof kAlphabet];
        SCOPED_TRACE(::testing::PrintToString(text));
        const IniFile file = IniFile::parse(text);
        for (const std::string& name : file.sectionNames()) {
            ASSERT_TRUE(file.hasSection(name));
            const auto lines = file.sectionLines(name);
            ASSERT_TRUE(lines.has_value());
            for (const std::string& line : *lines) {
                EXPECT_FALSE(line.empty());
                // A line that starts with ; after trimming is a comment and must not be handed
                // out, nor may a line that was blank.
                EXPECT_NE(line.front(), ';');
                const std::size_t eq = line.find('=');
                // Skips lines that value() cannot look up: those without = have no key, and an
                // empty key name is never found.
                if (eq == std::string::npos || eq == 0) continue;
                // The text before = can be used as it stands because sectionLines() has already
                // removed the blanks around it. Only presence is checked: with a repeated key
                // value() gives the first one, and it removes quotes that the line still has.
                EXPECT_TRUE(file.value(name, line.substr(0, eq)).has_value());
            }
        }
    }
}

}  // namespace
}  // namespace qv
