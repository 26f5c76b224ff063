/*
 * Checks the reflection-driven JSON serializer by writing real files and judging them from three
 * sides: the bytes on disk, the document rapidjson parses from them, and the object a load leaves
 * behind. Values usually start in Filled, go through SaveToFile into a directory of the test's
 * own, and come back through LoadFromFile to be compared by ExpectSame. A load changes an existing
 * object in place, so the expected outcome depends on what the target held beforehand, and many
 * checks use that to tell "kept" from "overwritten". Failure tests also look at the captured log
 * and at what remains on disk.
 */
#include "System/LogCapture.h"
#include "System/Serialization.h"
#include "System/SerializationFixture.h"
#include "Utility/FileIO.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace SerializationFixture;
using System::Serialization::Result;

class SerializationTest : public ::testing::Test {
protected:
    // Runs before each test, so a test can count on an empty directory and on the "Serialization"
    // log category being there.
    void SetUp() override
    {
        // The process id keeps test processes running side by side apart, and the test name does
        // the same for tests within one process.
        dir = fs::temp_directory_path() / ("blastovar_serial_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids get reused, so a run that ended before TearDown may have left a directory
        // with this very name.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The registration can outlive a single test, hence the check before registering again.
        if (!Log::HasCallID("Serialization")) Log::RegisterCallID("Serialization", Log::INFO);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // Returns the full path so the call can sit directly inside LoadFromFile. The stream is a
    // temporary, destroyed at the end of its statement, so the text is flushed and the file closed
    // before anyone opens the path.
    std::string Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }
    // Binary mode keeps line breaks as they are on disk, which the exact layout comparisons need.
    // A file that cannot be opened reads as an empty string.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // A sample with nearly every field away from its default, so a member that is skipped on save
    // or load shows up as a difference. Each call makes new pointees, so two results never share
    // an Inner.
    static Sample Filled()
    {
        Sample s;
        s.flag = true;
        s.letter = 'q';
        s.tiny = -7;
        s.number = -123456;
        // Above the signed 32-bit maximum of 2147483647, so passing through an int would change
        // it.
        s.positive = 4000000000u;
        s.big = -9000000000000LL;
        // Above the signed 64-bit maximum of about 9.22e18, so only an unsigned 64-bit number can
        // carry it.
        s.huge = 18000000000000000000ULL;
        s.ratio = 0.016666f;
        s.precise = 1.0 / 3.0;
        s.mood = Mood::Sleepy;
        // Quotes and a line break have to be escaped in JSON; the last two bytes are one UTF-8
        // character.
        s.name = "Brawler \"One\"\n\xc3\xa9";
        s.numbers = {3, 1, 4, 1, 5};
        s.words = {"a", "", "ccc"};
        s.grid = {{1.5f}, {}, {2.0f, -0.25f}};
        s.fixed = {7, 8, 9};
        s.v2 = {1.5f, -2.0f};
        s.v3 = {0.1f, 0.2f, 0.3f};
        s.v4 = {1, 0, 1, 0.5f};
        s.inner = {42, "inside", 0.75f};
        s.shared = std::make_shared<Inner>(Inner{5, "shared", 2.5f});
        s.inners = {{1, "x", 1.0f}, {2, "y", 2.0f}};
        // The empty second entry covers a null pointer inside a list, which is saved as an empty
        // object.
        s.sharedList = {std::make_shared<Inner>(Inner{9, "z", 3.0f}), nullptr};
        s.table = {{"k", 1}};
        return s;
    }

    // Every field but the unencodable table; empty pointers compare equal to empty pointers.
    static void ExpectSame(const Sample& a, const Sample& b)
    {
        EXPECT_EQ(a.flag, b.flag);
        // A char is saved as true or false, so 'q' does not come back as 'q'; only zero against
        // non-zero survives.
        EXPECT_EQ(a.letter != 0, b.letter != 0);
        EXPECT_EQ(a.tiny, b.tiny);
        EXPECT_EQ(a.number, b.number);
        EXPECT_EQ(a.positive, b.positive);
        EXPECT_EQ(a.big, b.big);
        EXPECT_EQ(a.huge, b.huge);
        // Compared exactly, with no tolerance, because the saved text must read back as the same
        // number. A NaN would fail here even against itself.
        EXPECT_EQ(a.ratio, b.ratio);
        EXPECT_EQ(a.precise, b.precise);
        EXPECT_EQ(a.mood, b.mood);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.numbers, b.numbers);
        EXPECT_EQ(a.words, b.words);
        EXPECT_EQ(a.grid, b.grid);
        EXPECT_EQ(a.fixed, b.fixed);
        EXPECT_EQ(a.v2, b.v2);
        EXPECT_EQ(a.v3, b.v3);
        EXPECT_EQ(a.v4, b.v4);
        const auto same = [](const Inner& x, const Inner& y) { return x.count == y.count && x.label == y.label && x.scale == y.scale; };
        EXPECT_TRUE(same(a.inner, b.inner));
        // Guards the dereference below. A failed ASSERT leaves only this helper, and the calling
        // test carries on.
        ASSERT_EQ(a.shared == nullptr, b.shared == nullptr);
        if (a.shared) EXPECT_TRUE(same(*a.shared, *b.shared));
        ASSERT_EQ(a.inners.size(), b.inners.size());
        for (std::size_t i = 0; i < a.inners.size(); ++i) EXPECT_TRUE(same(a.inners[i], b.inners[i])) << i;
        ASSERT_EQ(a.sharedList.size(), b.sharedList.size());
        for (std::size_t i = 0; i < a.sharedList.size(); ++i) {
            ASSERT_EQ(a.sharedList[i] == nullptr, b.sharedList[i] == nullptr) << i;
            if (a.sharedList[i]) EXPECT_TRUE(same(*a.sharedList[i], *b.sharedList[i])) << i;
        }
    }

    fs::path dir;
};

TEST_F(SerializationTest, RoundTripKeepsEveryKindOfValue)
{
    LogCapture log;
    const Sample original = Filled();
    const std::string path = Path("sample.json");
    ASSERT_EQ(Serialization::SaveToFile(path, original), Result::OK);
    EXPECT_TRUE(log.Has("Serialization error: NOT_IMPLEMENTED")) << log.text; // the map

    // Loading needs pointees to fill: the shared pointers are made, as a game object's would be.
    Sample loaded;
    loaded.shared = std::make_shared<Inner>();
    loaded.sharedList = {std::make_shared<Inner>(), nullptr, std::make_shared<Inner>()};
    // One element against the file's five: the load has to overwrite the 9 and also grow the list.
    loaded.numbers = {9};
    ASSERT_EQ(Serialization::LoadFromFile(path, loaded), Result::OK);
    loaded.sharedList.resize(2); // the list shrank to the file's two entries; keep ExpectSame honest
    ExpectSame(original, loaded);

    // Values are compared above; here the document's own shape: vectors are objects, enums names,
    // an empty pointer {}, a map null.
    rapidjson::Document doc;
    doc.Parse(Read(path).c_str());
    ASSERT_FALSE(doc.HasParseError());
    EXPECT_STREQ(doc["Mood"].GetString(), "Sleepy");
    // Members are found by their registered names, not the C++ ones: v2 is "Position" and v4 is
    // "Colour".
    EXPECT_DOUBLE_EQ(doc["Position"]["y"].GetDouble(), -2.0);
    EXPECT_EQ(doc["Colour"].MemberCount(), 4u);
    EXPECT_TRUE(doc["Letter"].IsTrue());
    EXPECT_TRUE(doc["Shared List"][1].IsObject());
    EXPECT_EQ(doc["Shared List"][1].MemberCount(), 0u);
    EXPECT_TRUE(doc["Table"].IsNull());
    EXPECT_TRUE(doc["Huge"].IsUint64());
}

TEST_F(SerializationTest, LayoutIsFourSpacePrettyJsonWithoutFinalLineBreak)
{
    const std::string path = Path("inner.json");
    Inner inner{3, "a", 1.0f};
    ASSERT_EQ(Serialization::SaveToFile(path, inner), Result::OK);
    EXPECT_EQ(Read(path), "{\n    \"Count\": 3,\n    \"Label\": \"a\",\n    \"Scale\": 1.0\n}");

    // A shared pointer saves what it points to.
    auto shared = std::make_shared<Inner>(Inner{0, "", 0.5f});
    ASSERT_EQ(Serialization::SaveToFile(path, shared), Result::OK);
    EXPECT_EQ(Read(path), "{\n    \"Count\": 0,\n    \"Label\": \"\",\n    \"Scale\": 0.5\n}");
}

// The shortest text that reads back as the same number, laid out as the pack's generator writes it,
// so a shipped file saved again keeps its bytes.
TEST_F(SerializationTest, FloatsSaveAsTheirShortestTextInTheGeneratorsLayout)
{
    // Pins where the layout changes: 1e15 is written out in full but 1e16 takes an exponent, and
    // 0.0001 stays plain while 1e-05 does not. 1.2f widened to double is no longer 1.2, so it
    // needs all 17 digits. 5e-324 is the smallest positive double.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {static_cast<double>(1.2f), "1.2000000476837158"}, {0.0001, "0.0001"}, {1e-05, "1e-05"}, {1e16, "1e+16"},
        {1e15, "1000000000000000.0"}, {123456789012345.6, "123456789012345.6"}, {2.5e-300, "2.5e-300"}, {-0.0, "-0.0"},
        {5e-324, "5e-324"}, {100.0, "100.0"}, {0.5, "0.5"},
    };
    const std::string path = Path("floats.json");
    for (const auto& c : cases) {
        Sample s;
        s.precise = c.value;
        ASSERT_EQ(Serialization::SaveToFile(path, s), Result::OK);
        const std::string text = Read(path);
        // The closing comma makes the match cover the whole number; without it "0.5" would also be
        // found in "0.51". It requires that "Precise" is not the last member written.
        EXPECT_NE(text.find(std::string("\"Precise\": ") + c.text + ","), std::string::npos) << c.text << " in " << text;
        Sample loaded;
        ASSERT_EQ(Serialization::LoadFromFile(path, loaded), Result::OK);
        // -0.0 equals 0.0 in this comparison, so its sign is checked by the text above alone.
        EXPECT_EQ(loaded.precise, c.value) << c.text;
    }
}

TEST_F(SerializationTest, PartialAndMistypedMembersChangeOnlyWhatMatches)
{
    LogCapture log(true);
    struct Case {
        const char* json;
        // A plain function pointer, so the lambdas in the table cannot capture; all they need
        // comes in through the two samples.
        void (*expect)(const Sample& s, const Sample& before);
        const char* logPiece; // nullptr: nothing logged
    };
    const Case cases[] = {
        {R"({"Number": 5, "Unknown": 1, "number": 6})",
         [](const Sample& s, const Sample& b) {
             // Changing one field in a copy of the old state and comparing everything shows that
             // "Unknown" was ignored and that "number" did not match "Number", as names are
             // case-sensitive.
             Sample e = b;
             e.number = 5;
             ExpectSame(e, s);
         },
         nullptr},
        {R"({"Frictional Coefficient": "abc", "Precise": 2})",
         [](const Sample& s, const Sample& b) {
             // The string cannot become a float, so the old value stays, and the load still goes
             // on to the next member, where the integer 2 is accepted for a double.
             EXPECT_EQ(s.ratio, b.ratio);
             EXPECT_EQ(s.precise, 2.0);
         },
         "Failed to decode basic type std::string as float!"},
        {R"({"Number": [1, 2], "Name": {"Count": 1}, "Flag": null})",
         [](const Sample& s, const Sample& b) { ExpectSame(b, s); }, nullptr},
        {R"({"Mood": "Angry", "Position": {"y": 8}})",
         [](const Sample& s, const Sample& b) {
             // Only y is in the file, so x keeps its 1.5: a vector is filled member by member, not
             // replaced.
             EXPECT_EQ(s.mood, Mood::Angry);
             EXPECT_EQ(s.v2, glm::vec2(b.v2.x, 8.0f));
         },
         nullptr},
        {R"({"Mood": 1})", [](const Sample& s, const Sample&) { EXPECT_EQ(s.mood, Mood::Angry); }, nullptr},
        {R"({"Mood": "Furious"})", [](const Sample& s, const Sample& b) { EXPECT_EQ(s.mood, b.mood); }, "Failed to decode basic type"},
        {R"({"Numbers": [10, 20, 30]})",
         [](const Sample& s, const Sample&) { EXPECT_EQ(s.numbers, (std::vector<int>{10, 20, 30})); }, nullptr},
        {R"({"Numbers": [1, "two", 3.5, null], "Fixed": [4, 5, 6, 7]})",
         [](const Sample& s, const Sample&) {
             // The list goes from {3, 1, 4, 1, 5} to the file's four entries, and what is left of
             // the old elements shows through wherever an entry cannot be converted. Unlike a
             // mistyped member, such an entry logs no decode failure.
             ASSERT_EQ(s.numbers.size(), 4u);
             EXPECT_EQ(s.numbers[0], 1);
             EXPECT_EQ(s.numbers[1], 1); // no conversion (and null): the element keeps its value
             EXPECT_EQ(s.numbers[3], 1);
             // A fixed array cannot grow, so the file's fourth entry, 7, is dropped.
             EXPECT_EQ(s.fixed, (std::array<int, 3>{4, 5, 6}));
         },
         nullptr},
        {R"({"Grid": [[1, 2], 3, [[4]]], "Inners": [{"Label": "new"}]})",
         [](const Sample& s, const Sample&) {
             ASSERT_EQ(s.grid.size(), 3u);
             EXPECT_EQ(s.grid[0], (std::vector<float>{1, 2}));
             // The file has the number 3 where a row belongs, so this row keeps its old content,
             // which was empty.
             EXPECT_TRUE(s.grid[1].empty());
             ASSERT_EQ(s.inners.size(), 1u);
             EXPECT_EQ(s.inners[0].label, "new");
             EXPECT_EQ(s.inners[0].count, 1); // the first element was read into, not replaced
         },
         nullptr},
        {R"({"Table": [1], "Table ": {}})", [](const Sample& s, const Sample& b) { EXPECT_EQ(s.table, b.table); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Sample before = Filled();
        // Copying a Sample copies its shared pointers, so s and before point to the same Inner
        // objects. A case that loads into "Shared" would change both and needs pointees of its
        // own.
        Sample s = before;
        log.text.clear();
        // Mistyped or unknown members do not fail a load; the result is OK for every row.
        ASSERT_EQ(Serialization::LoadFromFile(Write("partial.json", c.json), s), Result::OK);
        c.expect(s, before);
        if (c.logPiece) EXPECT_TRUE(log.Has(c.logPiece)) << log.text;
        if (!c.logPiece) EXPECT_FALSE(log.Has("Failed to decode")) << log.text;
    }
}

TEST_F(SerializationTest, EmptyPointersAreNeverFollowed)
{
    Sample s;
    // The list grows from nothing to two entries, although one of the objects in the file has
    // content and the other has none.
    ASSERT_EQ(Serialization::LoadFromFile(Write("p.json", R"({"Shared": {}, "Shared List": [{"Count": 2}, {}]})"), s), Result::OK);
    EXPECT_EQ(s.shared, nullptr);
    EXPECT_EQ(s.sharedList.size(), 2u);
    // With no Inner to fill, the object in the file is passed over; the loader does not create
    // one, and the load still succeeds.
    ASSERT_EQ(Serialization::LoadFromFile(Write("q.json", R"({"Shared": {"Count": 4}})"), s), Result::OK);
    EXPECT_EQ(s.shared, nullptr);
    // The file exists and is valid, so the result can only come from the empty instance.
    EXPECT_EQ(Serialization::LoadFromFile(Path("q.json"), rttr::instance()), Result::INVALID_OBJECT);
}

TEST_F(SerializationTest, BadFilesChangeNothing)
{
    LogCapture log;
    // Number comes first, so a loader that stored values while still parsing would already have
    // written 77 when it met the error further on.
    const std::string good = R"({"Number": 77, "Name": "x"})";
    // "array" and "number" are valid JSON but have no object at the root. "truncated" loses its
    // last three characters and ends inside the string of "Name". "deep" opens 100000 arrays,
    // which must end in an error and not in an exhausted stack.
    const std::pair<const char*, std::string> cases[] = {
        {"missing", ""},
        {"empty", ""},
        {"truncated", good.substr(0, good.size() - 3)},
        {"not json", "Number = 77"},
        {"array", "[{\"Number\": 77}]"},
        {"number", "77"},
        {"trailing garbage", good + " x"},
        {"trailing comma", R"({"Number": 77,})"},
        {"comment", "// c\n" + good},
        {"nan", R"({"Number": 77, "Precise": NaN})"},
        {"deep", std::string(100000, '[')},
    };
    for (const auto& [label, text] : cases) {
        SCOPED_TRACE(label);
        // The label is turned into a string so that its text is compared, not its address. The
        // missing file lies in a directory that does not exist either.
        const std::string path = std::string(label) == "missing" ? Path("nowhere/none.json") : Write("bad.json", text);
        const Sample before = Filled();
        Sample s = before;
        log.text.clear();
        EXPECT_EQ(Serialization::LoadFromFile(path, s), Result::BAD_JSON);
        ExpectSame(before, s);
        EXPECT_TRUE(log.Has("Failed to load \"" + path + "\"")) << log.text;
    }
    Sample s;
    EXPECT_EQ(Serialization::LoadFromFile(dir.string(), s), Result::BAD_JSON); // a folder

    // Inspectors show results by their reflected names.
    const auto results = rttr::type::get_by_name("Serializer Result").get_enumeration();
    // The numbers are pinned along with the names, so reordering the enumeration fails here.
    EXPECT_EQ(results.name_to_value("BAD_JSON").to_int(), 4);
    EXPECT_EQ(results.name_to_value("UNSPECIFIED_ERROR").to_int(), -2);
}

TEST_F(SerializationTest, NonFiniteFloatsSaveAsNullAndLoadAsKeep)
{
    Sample s = Filled();
    s.ratio = std::numeric_limits<float>::quiet_NaN();
    s.precise = -std::numeric_limits<double>::infinity();
    // One row against the three of the target: the load must drop two rows and lengthen the first
    // from one element to two.
    s.grid = {{std::numeric_limits<float>::infinity(), 2.0f}};
    const std::string path = Path("nan.json");
    ASSERT_EQ(Serialization::SaveToFile(path, s), Result::OK);
    rapidjson::Document doc;
    doc.Parse(Read(path).c_str());
    // The parser's default flags reject NaN and Infinity, so this fails if either was written
    // literally.
    ASSERT_FALSE(doc.HasParseError()) << Read(path);
    EXPECT_TRUE(doc["Frictional Coefficient"].IsNull());
    EXPECT_TRUE(doc["Grid"][0][0].IsNull());

    // Starts from filled values, not defaults, so a field that was kept can be told from one reset
    // to zero.
    Sample loaded = Filled();
    ASSERT_EQ(Serialization::LoadFromFile(path, loaded), Result::OK);
    EXPECT_EQ(loaded.ratio, Filled().ratio);
    EXPECT_EQ(loaded.precise, Filled().precise);
    EXPECT_EQ(loaded.grid, (std::vector<std::vector<float>>{{1.5f, 2.0f}})); // the null kept 1.5
}

TEST_F(SerializationTest, FailedSaveKeepsTheOldFile)
{
    LogCapture log;
    const std::string path = Write("keep.json", "old contents");

    // An exception while writing: logged as text, never as a format.
    Exploding boom;
    EXPECT_EQ(Serialization::SaveToFile(path, boom), Result::UNSPECIFIED_ERROR);
    // The message contains percent signs, so it would come out changed if it were used as a format
    // string.
    EXPECT_TRUE(log.Has("CRITICAL: disk 100% full %s")) << log.text;
    EXPECT_EQ(Read(path), "old contents");

    EXPECT_EQ(Serialization::SaveToFile(path, rttr::instance()), Result::INVALID_OBJECT);
    EXPECT_EQ(Read(path), "old contents");

    Sample filled = Filled();
    // The temporary file cannot be made.
    const std::string temp = Utility::TemporaryNameFor(path);
    // A directory under that name cannot be opened for writing, which makes the save fail before
    // it touches the target.
    fs::create_directory(temp);
    EXPECT_EQ(Serialization::SaveToFile(path, filled), Result::UNSPECIFIED_ERROR);
    EXPECT_EQ(Read(path), "old contents");
    EXPECT_TRUE(log.Has("Failed to save \"" + path + "\"")) << log.text;
    // Has to go before the last save of this test, which uses the same temporary name and must
    // succeed.
    fs::remove(temp);

    // The target cannot be replaced (it is a folder): the temporary file does not stay behind.
    fs::create_directory(Path("folder"));
    // Gives the folder content, so the check below can tell that the failed save did not clear it
    // out.
    fs::create_directory(Path("folder/inside"));
    EXPECT_EQ(Serialization::SaveToFile(Path("folder"), filled), Result::UNSPECIFIED_ERROR);
    EXPECT_TRUE(fs::is_directory(Path("folder/inside")));
    EXPECT_FALSE(fs::exists(Utility::TemporaryNameFor(Path("folder"))));

    Inner inner;
    // The same path can be saved after all these failures, and success leaves no temporary file
    // either.
    ASSERT_EQ(Serialization::SaveToFile(path, inner), Result::OK);
    EXPECT_NE(Read(path), "old contents");
    EXPECT_FALSE(fs::exists(temp));
}

TEST_F(SerializationTest, ExceptionWhileReadingReturnsUnspecifiedError)
{
    LogCapture log;
    Exploding boom;
    EXPECT_EQ(Serialization::LoadFromFile(Write("boom.json", R"({"Boom": 1})"), boom), Result::UNSPECIFIED_ERROR);
    EXPECT_TRUE(log.Has("disk 100% full %s")) << log.text;
    // The property that throws is not named in this file, so it is never touched and the same
    // object loads without error.
    EXPECT_EQ(Serialization::LoadFromFile(Write("calm.json", R"({"Other": 1})"), boom), Result::OK);
}

} // namespace
