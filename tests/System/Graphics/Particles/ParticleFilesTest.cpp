// Archetype files and the name list, read from and written to a copy of the pack's files.
#include "System/FileSystem.h"
#include "System/Graphics/GraphicsTestSupport.h"
#include "System/Graphics/Particles/ParticleEmitterCPU.h"
#include "System/Graphics/Particles/ParticleSystem.h"
#include "System/Graphics/Particles/ParticleTestSupport.h"
#include "System/Graphics/Particles/ParticleTypeManager.h"
#include "System/Graphics/Particles/SpawnerModules.h"
#include "System/Graphics/Particles/UpdaterModules.h"
#include "System/Graphics/Texture.h"
#include "System/LogCapture.h"
#include "System/ResourceManager.h"
#include "System/Serialization.h"
#include "Utility/FileIO.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace ParticleTest;
using namespace System::Graphics;

namespace {

// The tests only copy from here; what they write goes to a scratch root, so a failing run can't
// change the pack.
const std::filesystem::path kPack = std::filesystem::path(BLASTOVAR_SOURCE_DIR) / "Resource";

// The error text is dropped, so a caller notices a bad read only through what it does with the
// text: SameJson, for one, is false for text that does not parse.
std::string Read(const std::string& path)
{
    std::string text, error;
    Utility::ReadWholeFile(path, text, error, Serialization::kMaxSaveBytes);
    return text;
}

// The same values in the same order, numbers compared as the floats the game keeps (a number may
// be written with other digits that read back as the same float).
bool SameValues(const rapidjson::Value& a, const rapidjson::Value& b)
{
    // Comes before the type test and narrows both sides to float, so 1 equals 1.0 and 0.1 equals
    // 0.10000000149011612.
    if (a.IsNumber() && b.IsNumber()) return static_cast<float>(a.GetDouble()) == static_cast<float>(b.GetDouble());
    // RapidJSON gives true and false types of their own, so two different booleans already part
    // here.
    if (a.GetType() != b.GetType()) return false;
    // One side has to be a std::string, or == would compare the two pointers instead of the
    // characters.
    if (a.IsString()) return std::string(a.GetString()) == b.GetString();
    if (a.IsArray()) {
        if (a.Size() != b.Size()) return false;
        for (rapidjson::SizeType i = 0; i < a.Size(); ++i)
            if (!SameValues(a[i], b[i])) return false;
        return true;
    }
    if (a.IsObject()) {
        // With equal counts, one end test bounds both iterators of the loop below.
        if (a.MemberCount() != b.MemberCount()) return false;
        // Walks both objects in step, so order matters: {"a":1,"b":2} and {"b":2,"a":1} differ
        // here, though RapidJSON's own == takes them as equal.
        for (auto x = a.MemberBegin(), y = b.MemberBegin(); x != a.MemberEnd(); ++x, ++y)
            if (std::string(x->name.GetString()) != y->name.GetString() || !SameValues(x->value, y->value)) return false;
        return true;
    }
    return a == b; // true, false, null
}

// Text that does not parse is never the same as anything, itself included. An empty text is a
// parse error too, so two empty files do not pass as equal.
bool SameJson(const std::string& a, const std::string& b)
{
    rapidjson::Document x, y;
    x.Parse(a.c_str());
    y.Parse(b.c_str());
    return !x.HasParseError() && !y.HasParseError() && SameValues(x, y);
}

// The lines of the pretty layout that open a module ("        {") and that are an empty slot
// ("        {},").
std::pair<int, int> ModuleLines(const std::string& text)
{
    std::pair<int, int> lines{0, 0};
    std::size_t start = 0;
    // Takes only lines closed by a newline; what follows the last one is not looked at. An end of
    // npos stops the loop before start is used again.
    for (std::size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        const std::string line = text.substr(start, end - start);
        // The whole line must match, and true adds 1. Eight spaces are two levels of the
        // four-space layout, the root object and its array, so deeper braces don't count, nor does
        // a line that ends in a carriage return.
        lines.first += line == "        {";
        lines.second += line == "        {},";
    }
    return lines;
}

// The resource manager over a scratch resource root holding the pack's name list, archetypes and
// effect textures.
class ArchetypeFiles : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // A skip or fatal failure in the base only returns from the base's SetUp, so it has to be
        // asked for here. Leaving now, before any global is changed, keeps ready false and
        // TearDown idle.
        if (IsSkipped() || HasFatalFailure()) return;
        namespace fs = std::filesystem;
        // copy_file does not create the folders above its target, so they must exist first.
        fs::create_directories(root.path / "SaveObjects" / "Particles");
        fs::create_directories(root.path / "Textures" / "VFX");
        fs::copy_file(kPack / "SaveObjects" / "ParticleNames.json", root.path / "SaveObjects" / "ParticleNames.json");
        for (const auto& entry : fs::directory_iterator(kPack / "SaveObjects" / "Particles"))
            fs::copy_file(entry.path(), root.path / "SaveObjects" / "Particles" / entry.path().filename());
        // Goes one level deep and passes over subfolders, which copy_file would fail on.
        for (const auto& entry : fs::directory_iterator(kPack / "Textures" / "VFX"))
            if (entry.is_regular_file()) fs::copy_file(entry.path(), root.path / "Textures" / "VFX" / entry.path().filename());
        // Kept so TearDown can put it back: the instance is global, and a later test would
        // otherwise look for its files in this test's scratch folder.
        savedFileSystem = System::FileSystem::instance;
        auto files = std::make_shared<System::FileSystem>();
        files->basePath = "./";
        files->resourcePath = root / "";
        System::FileSystem::instance = files;
        // Has to follow the swap above, so that whatever the manager reads from now on comes from
        // the scratch root.
        System::ResourceManager::Init();
        ready = true;
    }
    // Undoes SetUp backwards: emitters go first, since their sprites refer to the manager's
    // textures, then the manager, and last the file system it worked over.
    void TearDown() override
    {
        if (!ready) return;
        ParticleSystem::Clear();
        ParticleSystem::ReleaseArchetypes();
        System::ResourceManager::Shutdown();
        System::FileSystem::instance = savedFileSystem;
    }
    // Puts the name into the path as it is, with no check of its own.
    std::string FileOf(const std::string& name) const { return root / ("SaveObjects/Particles/" + name + ".json"); }
    // Writes an archetype file edited from the pack's file of `from`.
    std::string WriteEdited(const std::string& from, const std::string& name, const std::function<void(rapidjson::Document&)>& edit)
    {
        rapidjson::Document doc;
        doc.Parse(Read(FileOf(from)).c_str());
        // The loader stores an archetype under its "Name", not its file name, so without this an
        // edited copy of RocketTrail would be stored as RocketTrail and Archetype(name) would not
        // find it. The allocator makes the document hold its own copy of the characters.
        doc["Name"].SetString(name.c_str(), doc.GetAllocator());
        // Runs on the parsed tree before it is written, so an edit can add, drop or retype values
        // freely; new values must use the document's allocator.
        edit(doc);
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        return root.Write("SaveObjects/Particles/" + name + ".json", buffer.GetString());
    }
    // The archetype must be loaded or added already: at() throws for an unknown name. The cast is
    // unchecked and relies on these tests only storing CPU emitters.
    static ParticleEmitterCPU& Archetype(const std::string& name)
    {
        return *static_cast<ParticleEmitterCPU*>(ParticleSystem::Archetypes().at(name));
    }

    TestSupport::TempFolder root;
    std::shared_ptr<System::FileSystem> savedFileSystem;
    // Set as the last step of SetUp, so TearDown undoes only a set-up that ran to its end.
    bool ready = false;
};

// Everything the pack names loads without a complaint in the log, and each archetype saves back to
// what the pack holds, in the same layout.
TEST_F(ArchetypeFiles, PackArchetypesLoadQuietlyAndSaveBackByteForByte)
{
    std::vector<std::string> names;
    {
        // Lives in a block of its own, so the check covers loading alone and not the saves further
        // down.
        LogCapture log;
        ParticleSystem::LoadAllArchetypes();
        EXPECT_EQ(log.text, "") << "start-up must log no particle failure";
    }
    // The list may hold empty entries, which stand for no archetype and would spoil the count. A
    // name listed twice would fail the size check below, as the archetypes are kept one per name.
    for (const std::string& name : ParticleSystem::Names().nameList)
        if (!name.empty()) names.push_back(name);
    ASSERT_EQ(ParticleSystem::Archetypes().size(), names.size());
    for (const std::string& name : names) {
        // Must be read before the save, which writes over this same file.
        const std::string packed = Read(FileOf(name));
        ASSERT_TRUE(ParticleSystem::SaveArchetype(name)) << name;
        const std::string saved = Read(FileOf(name));
        EXPECT_TRUE(SameJson(saved, packed)) << name;
        // SameJson is blind to white space, so the layout gets its own check by counting opened
        // and empty module slots.
        EXPECT_EQ(ModuleLines(saved), ModuleLines(packed)) << name;
        // A texture that can't be found does not fail the load but leaves the sprite with
        // "notexture", so it has to be looked for here.
        EXPECT_NE(Archetype(name).emitterModule->sprite.texture, System::ResourceManager::GetTexture("notexture")) << name;
    }
}

// The reader goes by the JSON, not by the text's layout: the same file minified, indented
// otherwise or with Windows line ends gives the same archetype, saved in the usual layout.
TEST_F(ArchetypeFiles, PackFilesLoadAlikeHoweverTheyAreLaidOut)
{
    ParticleSystem::LoadAllArchetypes();
    // The names are copied out first because the loop below loads archetypes, which changes the
    // container that would otherwise be iterated.
    const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& [name, e] : ParticleSystem::Archetypes()) out.push_back(name);
        return out;
    }();
    for (const std::string& name : names) {
        const std::string packed = Read(FileOf(name));
        rapidjson::Document doc;
        doc.Parse(packed.c_str());
        rapidjson::StringBuffer minified, twoSpaces;
        rapidjson::Writer<rapidjson::StringBuffer> flat(minified);
        doc.Accept(flat);
        rapidjson::PrettyWriter<rapidjson::StringBuffer> indented(twoSpaces);
        indented.SetIndent(' ', 2);
        doc.Accept(indented);
        std::string crlf;
        // Replaces each line feed with a carriage return and line feed and copies every other
        // character as it is.
        for (char c : packed) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        for (const std::string& variant : {std::string(minified.GetString()), std::string(twoSpaces.GetString()), crlf}) {
            root.Write("SaveObjects/Particles/Variant.json", variant);
            ASSERT_TRUE(ParticleSystem::LoadEmitter("Variant")) << name; // stored under its "Name"
            // Saves over the scratch copy of the pack's file. The text in packed was read before
            // the first variant, so each variant is compared with the pack's own content and not
            // with the previous save.
            ASSERT_TRUE(ParticleSystem::SaveArchetype(name));
            const std::string saved = Read(FileOf(name));
            EXPECT_TRUE(SameJson(saved, packed)) << name;
            EXPECT_EQ(ModuleLines(saved), ModuleLines(packed)) << name;
        }
    }
}

// An archetype with a module of every kind, none at its defaults, survives a save and a load.
TEST_F(ArchetypeFiles, EveryKindRoundTrips)
{
    auto e = MakeEmitter(300.0f, 2.0f);
    e->Name = "AllKinds";
    e->SetMaxParticles(777);
    PMEmitter& m = *e->emitterModule;
    m.blendMode = BM_Multiply;
    m.textureFileName = "soft_dot.png";
    m.burst = true;
    m.Loops = 3;
    // Has to come before the settings below, which dereference the modules it makes. Not every
    // slot number has a kind behind it: five slots stay empty, as the count at the end shows.
    for (unsigned kind = 0; kind < kModuleSlots; ++kind) ParticleEmitter::CreateModule(e.get(), kind);
    auto& shape = *static_cast<PMShape*>(e->Modules[PM_Shape]);
    shape.shape = PMShape::Ring;
    shape.size = glm::vec2(7.0f, 9.0f);
    auto& orbit = *static_cast<PMOrbit*>(e->Modules[PM_Orbit]);
    orbit.chainMode = PMOrbit::Overwrite;
    orbit.clockwise = true;
    auto& overVelocity = *static_cast<PMScaleOverVelocity*>(e->Modules[PM_ScaleOverVelocity]);
    overVelocity.multiplier = glm::vec2(2.0f, 3.0f);
    overVelocity.maxScale = 77.0f;
    overVelocity.axisDependent = true;
    auto& field = *static_cast<PMVectorField*>(e->Modules[PM_VectorField]);
    // Set off the diagonal and with unequal parts, so swapped indices or swapped x and y would
    // show after the load.
    field.field.Grids[1][3] = glm::vec2(4.0f, 5.0f);
    field.strength = 3.0f;
    static_cast<PMColorOverLife*>(e->Modules[PM_ColorOverLife])->colorSlider.AddPoint(glm::vec4(0.5f), 0.5f);
    static_cast<PMSubUVAnimate*>(e->Modules[PM_SubUVAnimate])->speed = 12.0f;
    auto& source = *static_cast<PMSourceEmitter*>(e->Modules[PM_SourceEmitter]);
    source.inheritColor = true;
    // Different from the default handle on purpose; otherwise the check that it comes back as the
    // default would prove nothing.
    source.target = ParticleSystem::EmitterHandle{3, 99};
    static_cast<PMInitVelocity*>(e->Modules[PM_InitVelocity])->speedRange = 40.0f;
    static_cast<PMAttractor*>(e->Modules[PM_Attractor])->repel = true;
    // The archetypes take over the raw pointer. From here e is null, and ReleaseArchetypes ends
    // the emitter's life along with the references taken above.
    ParticleSystem::AddArchetype(e.release(), "AllKinds");
    ASSERT_TRUE(ParticleSystem::SaveArchetype("AllKinds"));
    const std::string saved = Read(FileOf("AllKinds"));
    EXPECT_NE(saved.find("\"Blend Mode\": \"BM_Multiply\""), std::string::npos);
    EXPECT_NE(saved.find("\"Target\": {}"), std::string::npos) << "a target is never saved";
    EXPECT_NE(saved.find("\"Axis Dependent\": true"), std::string::npos);

    // Drops the emitter held in memory, so what is checked next can only have come from the file.
    ParticleSystem::ReleaseArchetypes();
    ASSERT_TRUE(ParticleSystem::LoadEmitter("AllKinds"));
    ParticleEmitterCPU& loaded = Archetype("AllKinds");
    EXPECT_EQ(loaded.GetMaxParticles(), 777u);
    EXPECT_EQ(loaded.emitterModule->blendMode, BM_Multiply) << "a saved Multiply reads back as Multiply";
    // The 21 filled slots less the emitter's own module, which sits in slot 0 and is in neither
    // list.
    EXPECT_EQ(loaded.spawnerModules.size() + loaded.updaterModules.size(), 20u);
    EXPECT_EQ(static_cast<PMShape*>(loaded.Modules[PM_Shape])->shape, PMShape::Ring);
    EXPECT_EQ(static_cast<PMOrbit*>(loaded.Modules[PM_Orbit])->chainMode, PMOrbit::Overwrite);
    const auto& loadedOverVelocity = *static_cast<PMScaleOverVelocity*>(loaded.Modules[PM_ScaleOverVelocity]);
    EXPECT_EQ(loadedOverVelocity.multiplier, glm::vec2(2.0f, 3.0f));
    EXPECT_EQ(loadedOverVelocity.maxScale, 77.0f);
    EXPECT_EQ(static_cast<PMVectorField*>(loaded.Modules[PM_VectorField])->field.Grids[1][3], glm::vec2(4.0f, 5.0f));
    EXPECT_EQ(static_cast<PMSourceEmitter*>(loaded.Modules[PM_SourceEmitter])->target, ParticleSystem::EmitterHandle{});
    ASSERT_TRUE(ParticleSystem::SaveArchetype("AllKinds"));
    // Here the text can be compared exactly: the saver wrote both files, so even the digits of the
    // numbers must repeat.
    EXPECT_EQ(Read(FileOf("AllKinds")), saved);
    EXPECT_EQ(ModuleLines(saved), std::make_pair(21, 5)) << "the pretty layout: 21 modules, 5 empty slots";
}

// The kinds no pack file uses are saved under the keys designers' files hold: a module of every
// kind saved, and each of those kinds' entries read key by key, in order, with the keys inside its
// curves and grid. A key renamed in the code would drop that setting from every saved file.
TEST_F(ArchetypeFiles, KindsNoPackFileUsesSaveUnderTheirFileKeys)
{
    auto e = MakeEmitter(10.0f, 1.0f);
    e->Name = "EveryKind";
    for (unsigned kind = 0; kind < kModuleSlots; ++kind) ParticleEmitter::CreateModule(e.get(), kind);
    ParticleSystem::AddArchetype(e.release(), "EveryKind");
    ASSERT_TRUE(ParticleSystem::SaveArchetype("EveryKind"));
    rapidjson::Document doc;
    doc.Parse(Read(FileOf("EveryKind")).c_str());
    ASSERT_FALSE(doc.HasParseError());
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("Modules") && doc["Modules"].IsArray());
    const rapidjson::Value& modules = doc["Modules"];
    // Empty slots are written too, so an entry's index in the array is its slot number, which the
    // lookup by k.slot below depends on.
    ASSERT_EQ(modules.Size(), kModuleSlots);

    using Keys = std::vector<std::string>;
    // Gives an empty list for a value that is not an object, so a wrong entry shows up as a failed
    // comparison instead of a RapidJSON assertion.
    const auto keysOf = [](const rapidjson::Value& object) {
        Keys keys;
        if (object.IsObject())
            for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m) keys.push_back(m->name.GetString());
        return keys;
    };
    struct Kind {
        ParticleModules slot;
        const char* module;
        const char* type;
        // Without "Module" and "Type", which every entry starts with and the loop puts in front.
        Keys keys;
        const char* inner; // a key whose value is an object of keys of its own, or null
        Keys innerKeys;
    };
    // The strings are spelled as the files spell them, "Inherite" and "Clock Wise" included.
    // Correcting one here or in the saver would part the code from existing files.
    const Kind kinds[] = {
        {PM_Attractor, "PM_Attractor", "MT_Updater", {"Position", "Radius", "Strength", "Repel"}, nullptr, {}},
        {PM_Orbit, "PM_Orbit", "MT_Updater", {"Position", "Radius", "Strength", "Have Radius", "Clock Wise", "Chain Mode"}, nullptr, {}},
        {PM_RotationOverLife, "PM_RotationOverLife", "MT_Updater", {"Multipliers"}, "Multipliers", {"Floats", "Points"}},
        // Kept in the file too, so an edited module keeps them.
        {PM_ScaleOverVelocity, "PM_ScaleOverVelocity", "MT_Updater", {"Multiplier", "Max Scale", "Axis Dependent"}, nullptr, {}},
        {PM_VelocityOverLife, "PM_VelocityOverLife", "MT_Updater", {"Multipliers"}, "Multipliers", {"Vec2s", "Points"}},
        {PM_SubUV, "PM_SubUV", "MT_Spawner", {"Rows", "Columns", "Index", "IndexRange", "Is Range"}, nullptr, {}},
        {PM_SubUVAnimate, "PM_SubUVAnimate", "MT_Updater", {"Start Frame", "End Frame", "Speed", "Is Range"}, nullptr, {}},
        {PM_VectorField, "PM_VectorField", "MT_Updater", {"Field", "Position", "Strength", "Influence", "Size"}, "Field", {"GridSize", "Grids"}},
        {PM_SourceEmitter, "PM_SourceEmitter", "MT_Spawner", {"Target", "Inherite Velocity", "Inherite Color", "Inherite Rotation"}, nullptr, {}},
    };
    for (const Kind& k : kinds) {
        // Adds the kind's name to any failure in this pass, as the checks themselves are the same
        // for every row.
        SCOPED_TRACE(k.module);
        const rapidjson::Value& entry = modules[static_cast<rapidjson::SizeType>(k.slot)];
        Keys expected = {"Module", "Type"};
        expected.insert(expected.end(), k.keys.begin(), k.keys.end());
        // Compares whole lists, so a missing, extra, renamed or moved key fails alike.
        EXPECT_EQ(keysOf(entry), expected);
        // operator[] on a missing member is an assertion in RapidJSON, so presence and type are
        // settled before the value is read.
        ASSERT_TRUE(entry.IsObject() && entry.HasMember("Module") && entry["Module"].IsString());
        EXPECT_STREQ(entry["Module"].GetString(), k.module);
        ASSERT_TRUE(entry.HasMember("Type") && entry["Type"].IsString());
        EXPECT_STREQ(entry["Type"].GetString(), k.type);
        if (k.inner) {
            ASSERT_TRUE(entry.HasMember(k.inner));
            EXPECT_EQ(keysOf(entry[k.inner]), k.innerKeys);
        }
    }
}

TEST_F(ArchetypeFiles, ModulesBeyondTheTwentySixSlotsAreIgnoredAndFewerLeaveSlotsEmpty)
{
    // Leaves 25 elements, so the last slot has nothing in the file to fill it.
    WriteEdited("RocketTrail", "Short", [](rapidjson::Document& doc) { doc["Modules"].PopBack(); });
    // Adds a 27th element, at index 26, which is one past the last slot. Its kind is a real one,
    // so only its place can be the reason to ignore it.
    WriteEdited("RocketTrail", "Long", [](rapidjson::Document& doc) {
        rapidjson::Value extra(rapidjson::kObjectType);
        extra.AddMember("Module", "PM_Shape", doc.GetAllocator());
        doc["Modules"].PushBack(extra, doc.GetAllocator());
    });
    ASSERT_TRUE(ParticleSystem::LoadEmitter("Short"));
    // Starts after Short is loaded, so the message looked for can only be about Long.
    LogCapture log;
    ASSERT_TRUE(ParticleSystem::LoadEmitter("Long"));
    EXPECT_TRUE(log.Has("27 elements")) << log.text;
    for (const char* name : {"Short", "Long"}) {
        ParticleEmitterCPU& e = Archetype(name);
        ASSERT_EQ(e.Modules.size(), kModuleSlots) << name;
        EXPECT_NE(e.Modules[PM_Turbulence], nullptr) << name;
        EXPECT_EQ(e.Modules[PM_SourceEmitter], nullptr) << name;
        // Half a second of updates, to show that the loaded emitter not only has its slots right
        // but runs with them and spawns.
        for (int i = 0; i < 30; ++i) e.Update(1.0f / 60.0f);
        EXPECT_GT(e.LiveParticles(), 0u);
    }
}

// "Module" and "Type" belong to the class: an element that names another kind is skipped, and a
// "Type" in the file never moves a module to another list (removing it later would unlist it from
// the wrong one).
TEST_F(ArchetypeFiles, ModuleAndTypeAreNeverTakenFromTheFile)
{
    WriteEdited("RocketTrail", "Edited", [](rapidjson::Document& doc) {
        // Slot 3 belongs to PM_Acceleration, so this element names a kind that is not its slot's.
        // It must be skipped, neither loaded as an acceleration nor put in the turbulence slot.
        doc["Modules"][3]["Module"] = "PM_Turbulence";
        // Slot 9 is the turbulence, an updater. The element keeps its right "Module", so it does
        // load, and only its "Type" is false.
        doc["Modules"][9]["Type"] = "MT_Spawner";
    });
    LogCapture log;
    ASSERT_TRUE(ParticleSystem::LoadEmitter("Edited"));
    EXPECT_TRUE(log.Has("slot 3")) << log.text;
    ParticleEmitterCPU& e = Archetype("Edited");
    EXPECT_EQ(e.Modules[PM_Acceleration], nullptr);
    ASSERT_NE(e.Modules[PM_Turbulence], nullptr);
    EXPECT_EQ(e.Modules[PM_Turbulence]->Type, ParticleModule::MT_Updater);
    // The list holds slot numbers, not pointers, so the kind itself is what is counted; exactly
    // one entry means it was neither left out nor listed twice.
    EXPECT_EQ(std::count(e.updaterModules.begin(), e.updaterModules.end(), PM_Turbulence), 1);
    // Removal is only asked for here; the next Update carries it out, emptying the slot and taking
    // its number off the list.
    e.pendingRemovals.push_back(PM_Turbulence);
    e.Update(1.0f / 60.0f);
    EXPECT_EQ(e.Modules[PM_Turbulence], nullptr);
    EXPECT_EQ(std::count(e.updaterModules.begin(), e.updaterModules.end(), PM_Turbulence), 0);
    // Keeps updating after the removal: a number left behind in a list would now lead to an empty
    // slot.
    for (int i = 0; i < 10; ++i) e.Update(1.0f / 60.0f);
}

TEST_F(ArchetypeFiles, NamesThatLeaveTheFolderAreRefused)
{
    // Real archetypes are placed where "../../x" and "../x" lead from the archetype folder, so
    // those loads fail because the name is refused and not because no file is there.
    root.Write("x.json", Read(FileOf("RocketTrail")));
    root.Write("SaveObjects/x.json", Read(FileOf("RocketTrail")));
    // The name with a zero byte needs its length given (1 + 1 + 5 = 7), or the string would end
    // after the x. The list also covers both kinds of slash, an empty name, a bare ".." and an
    // overlong name.
    for (const std::string& name : {std::string("../x"), std::string("../../x"), std::string("a/b"), std::string("a\\b"),
                                    std::string(), std::string(".."), std::string("x\0.json", 7), std::string(201, 'x')}) {
        // A new capture for each name, so one refusal can't answer for the next.
        LogCapture log;
        EXPECT_FALSE(ParticleSystem::LoadEmitter(name)) << name;
        EXPECT_TRUE(log.Has("Refusing")) << name;
    }
    EXPECT_TRUE(ParticleSystem::Archetypes().empty());
    auto e = MakeEmitter(80.0f, 1.0f);
    // Adding takes the name as it is; it is saving that must refuse it, both alone and as part of
    // saving all.
    ParticleSystem::AddArchetype(e.release(), "../y");
    EXPECT_FALSE(ParticleSystem::SaveArchetype("../y"));
    EXPECT_FALSE(ParticleSystem::SaveAllArchetypes().AllSaved());
    EXPECT_FALSE(std::filesystem::exists(root.path / "SaveObjects" / "y.json"));
    // A name the file system cuts short or cannot hold never reaches it.
    for (const std::string& name : {std::string("RocketTrail\0x", 13), std::string(230, 'n')}) {
        ParticleSystem::AddArchetype(MakeEmitter(80.0f, 1.0f).release(), name);
        EXPECT_FALSE(ParticleSystem::SaveArchetype(name));
    }
    // If the name were cut at its zero byte, ".json" would be lost with the rest and the file
    // would be called just "RocketTrail".
    EXPECT_FALSE(std::filesystem::exists(root.path / "SaveObjects" / "Particles" / "RocketTrail"));
}

// One archetype that cannot be saved, for its name or its file, costs only itself: every other
// one is still written, and the result counts the saved and names the rest, in name order.
TEST_F(ArchetypeFiles, SaveAllWritesTheRestPastOnesThatCannotBeSaved)
{
    std::filesystem::create_directories(root.path / "SaveObjects" / "Particles" / "Blocked.json"); // a file cannot take its place
    // Each one has its own spawn rate, so the loads below can tell that a file holds the right
    // emitter. The bad ones lie before, between and after good ones, so stopping at the first
    // failure would lose Alpha or Zed.
    const std::vector<std::pair<std::string, float>> archetypes = {{"", 1.0f}, {"Alpha", 2.0f}, {"a/b", 3.0f}, {"Blocked", 4.0f}, {"Zed", 5.0f}};
    for (const auto& [name, rate] : archetypes) {
        auto e = MakeEmitter(rate, 1.0f);
        e->Name = name;
        ParticleSystem::AddArchetype(e.release(), name);
    }
    LogCapture log;
    const ParticleSystem::SaveAllResult result = ParticleSystem::SaveAllArchetypes();
    EXPECT_FALSE(result.AllSaved());
    EXPECT_EQ(result.saved, 2u);
    // Names are ordered by character code, so the capital B (66) of "Blocked" comes before the
    // small a (97) of "a/b".
    EXPECT_EQ(result.notSaved, (std::vector<std::string>{"", "Blocked", "a/b"}));
    EXPECT_TRUE(log.Has("saved 2 of 5 particle archetypes; not saved: \"\", \"Blocked\", \"a/b\"")) << log.text;
    ParticleSystem::ReleaseArchetypes();
    for (const auto& [name, rate] : {std::pair{"Alpha", 2u}, std::pair{"Zed", 5u}}) {
        ASSERT_TRUE(ParticleSystem::LoadEmitter(name)) << name;
        EXPECT_EQ(Archetype(name).emitterModule->spawnRate, rate) << name;
    }
    // The folder in the way must still be a folder: a failed save may not remove or replace what
    // it could not write.
    EXPECT_TRUE(std::filesystem::is_directory(root.path / "SaveObjects" / "Particles" / "Blocked.json"));
    // The empty name would have made a file called just ".json", and "a/b" would have needed a
    // folder "a".
    EXPECT_FALSE(std::filesystem::exists(root.path / "SaveObjects" / "Particles" / ".json"));
    EXPECT_FALSE(std::filesystem::exists(root.path / "SaveObjects" / "Particles" / "a"));

    // With nothing in the way every one is saved.
    ParticleSystem::ReleaseArchetypes();
    ParticleSystem::AddArchetype(MakeEmitter(6.0f, 1.0f).release(), "Alpha");
    const ParticleSystem::SaveAllResult clean = ParticleSystem::SaveAllArchetypes();
    EXPECT_TRUE(clean.AllSaved());
    EXPECT_EQ(clean.saved, 1u);
}

TEST_F(ArchetypeFiles, OddValuesInAFileAreBounded)
{
    WriteEdited("RocketTrail", "Odd", [](rapidjson::Document& doc) {
        auto& a = doc.GetAllocator();
        // Fits an unsigned 32-bit number, whose top is 4294967295, but not a signed one, so it
        // tests the bound and not the parser.
        doc["Max Particles"] = 4000000000u;
        doc["Modules"][0]["Blend Mode"] = "MT_Required";
        rapidjson::Value field(rapidjson::kObjectType), grid(rapidjson::kObjectType);
        // Announces a grid of 5 but gives no cells. The loader has to fill it out to the announced
        // size with zeros, which the check of Grids[4][4], the far corner, confirms.
        grid.AddMember("GridSize", 5, a);
        grid.AddMember("Grids", rapidjson::Value(rapidjson::kArrayType), a);
        field.AddMember("Module", "PM_VectorField", a);
        field.AddMember("Field", grid, a);
        // Assigning a RapidJSON value moves it, so field is null afterwards, as grid is once it
        // has been added to it.
        doc["Modules"][23] = field;
        rapidjson::Value slider(rapidjson::kObjectType), curve(rapidjson::kObjectType);
        curve.AddMember("Vec4s", rapidjson::Value(rapidjson::kArrayType), a);
        rapidjson::Value keys(rapidjson::kArrayType);
        // Two key points with no colours to go with them: a curve that has times but nothing to
        // blend between.
        keys.PushBack(0.0, a).PushBack(1.0, a);
        curve.AddMember("Points", keys, a);
        doc["Modules"][12]["Color Slider"] = curve;
    });
    LogCapture log;
    ASSERT_TRUE(ParticleSystem::LoadEmitter("Odd"));
    EXPECT_TRUE(log.Has("100000")) << log.text;
    ParticleEmitterCPU& e = Archetype("Odd");
    EXPECT_EQ(e.GetMaxParticles(), ParticleEmitterCPU::kMaxParticlesLimit);
    EXPECT_EQ(e.emitterModule->blendMode, BM_Screen) << "files that meant Screen still do";
    const auto& field = *static_cast<PMVectorField*>(e.Modules[PM_VectorField]);
    EXPECT_EQ(field.field.Grids.size(), 5u);
    EXPECT_EQ(field.field.Grids[4][4], glm::vec2(0.0f));
    // The mismatched curve is kept but reports itself unusable, and the updates below must run
    // with it in place.
    EXPECT_FALSE(static_cast<PMColorOverLife*>(e.Modules[PM_ColorOverLife])->colorSlider.Usable());
    e.emitterModule->position = glm::vec2(0.0f);
    for (int i = 0; i < 30; ++i) e.Update(1.0f / 60.0f);
    EXPECT_GT(e.LiveParticles(), 0u);
}

struct TextureCase {
    const char* name;
    const char* file;
    const char* expected; // the resource manager's name of the texture the sprite gets
};
// GoogleTest finds this by the type's namespace, so it must stay beside TextureCase. Without it a
// failing case would be shown as raw bytes.
void PrintTo(const TextureCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface only adds the parameter. TestWithParam would bring a second Test base next to
// the one that comes through ArchetypeFiles.
class ArchetypeTexture : public ArchetypeFiles, public ::testing::WithParamInterface<TextureCase> {};

TEST_P(ArchetypeTexture, IsANamedTextureOrAFileOfTheEffectsFolder)
{
    const TextureCase& c = GetParam();
    WriteEdited("RocketTrail", "Textured", [&c](rapidjson::Document& doc) {
        doc["Modules"][0]["TextureFileName"].SetString(c.file, doc.GetAllocator());
    });
    // Must succeed in every row: a bad texture name costs the archetype its texture, not its load.
    ASSERT_TRUE(ParticleSystem::LoadEmitter("Textured"));
    EXPECT_EQ(Archetype("Textured").emitterModule->sprite.texture, System::ResourceManager::GetTexture(c.expected));
}

// The file in the last row exists: two levels up from Textures/VFX is the scratch root, where
// SetUp copied the name list. It must give "notexture" for lying outside the folder, not for being
// missing. The names become parts of test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Table, ArchetypeTexture,
                         ::testing::Values(TextureCase{"AFileOfTheFolder", "star.png", "star.png"},
                                           TextureCase{"ATextureTheGameHolds", "white", "white"},
                                           TextureCase{"AMissingFile", "missing.png", "notexture"},
                                           TextureCase{"NoName", "", "notexture"},
                                           TextureCase{"OutsideTheFolder", "../../SaveObjects/ParticleNames.json", "notexture"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
