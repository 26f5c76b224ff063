// Archetype files and the name list. An archetype file is one emitter as JSON: "Type", "Name",
// "Max Particles" and "Modules", an array of 26 elements in slot order, {} for an empty slot.
#include "System/FileSystem.h"
#include "System/Graphics/Particles/ParticleEmitterCPU.h"
#include "System/Graphics/Particles/ParticleSystem.h"
#include "System/Graphics/Particles/ParticleTypeManager.h"
#include "System/Graphics/Texture.h"
#include "System/Log.h"
#include "System/ResourceManager.h"
#include "System/SerializationJson.h"
#include "Utility/Path.h"
#include "Utility/Registration.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using System::Graphics::kModuleSlots;
using System::Graphics::ParticleEmitter;
using System::Graphics::ParticleEmitterCPU;
using System::Graphics::ParticleModule;

namespace System::Graphics {

const std::string& ParticleTypeManager::Name(int index) const
{
    static const std::string none;
    return index >= 0 && static_cast<std::size_t>(index) < nameList.size() ? nameList[static_cast<std::size_t>(index)] : none;
}

} // namespace System::Graphics

namespace ParticleSystem {

namespace {

constexpr const char* kErrorLog = "Error";
// The largest archetype file read (the pack's are 6 KB: 26 modules): a larger one is not loaded.
constexpr std::size_t kMaxArchetypeFileBytes = std::size_t{1} << 20;

// The kind an element of "Modules" says it is: its "Module", by name or by number; -1 when it
// says nothing understandable.
int DeclaredKind(const rapidjson::Value& element)
{
    const auto member = element.FindMember("Module");
    if (member == element.MemberEnd()) return -1;
    const rapidjson::Value& value = member->value;
    if (value.IsInt()) return value.GetInt();
    if (!value.IsString()) return -1;
    const rttr::variant kind = rttr::type::get<System::Graphics::ParticleModules>().get_enumeration().name_to_value(value.GetString());
    return kind.is_valid() ? static_cast<int>(kind.get_value<System::Graphics::ParticleModules>()) : -1;
}

// Element k of "Modules" into slot k: the module of kind k is built with its defaults, then the
// element's values are read into it. An element that names another kind is skipped: its values
// belong to a different class, and the slot would hold a module of the wrong kind. Every module is
// built before any is read, so a module that sets up the emitter as it is made (SubUV gives the
// sprite a sheet) cannot undo what the file says.
void ReadModules(const rapidjson::Value& modules, ParticleEmitterCPU& emitter, const std::string& file)
{
    const rapidjson::SizeType count = modules.Size();
    if (count > kModuleSlots)
        Log::Print(kErrorLog, Log::WARNING, "%s: \"Modules\" has %u elements; the %u beyond the %zu slots are ignored.", file.c_str(), count,
                   count - static_cast<unsigned>(kModuleSlots), kModuleSlots);
    const rapidjson::SizeType used = std::min<rapidjson::SizeType>(count, static_cast<rapidjson::SizeType>(kModuleSlots));
    std::vector<bool> accepted(used, false);
    for (rapidjson::SizeType k = 0; k < used; ++k) {
        const rapidjson::Value& element = modules[k];
        if (!element.IsObject()) {
            Log::Print(kErrorLog, Log::WARNING, "%s: module slot %u is not an object; skipped.", file.c_str(), k);
            continue;
        }
        if (element.MemberCount() == 0) continue; // an empty slot
        if (element.HasMember("Module") && DeclaredKind(element) != static_cast<int>(k)) {
            Log::Print(kErrorLog, Log::WARNING, "%s: module slot %u holds a module of another kind; skipped.", file.c_str(), k);
            continue;
        }
        if (k != 0) ParticleEmitter::CreateModule(&emitter, k);
        if (!emitter.Modules[k]) {
            Log::Print(kErrorLog, Log::WARNING, "%s: there is no module of kind %u; slot skipped.", file.c_str(), k);
            continue;
        }
        accepted[k] = true;
    }
    for (rapidjson::SizeType k = 0; k < used; ++k) {
        if (accepted[k]) Serialization::ReadFromJson(modules[k], *emitter.Modules[k]);
    }
}

// The emitter module's texture: a texture the resource manager holds under that name, or the file
// of that name under Textures/VFX/, or "notexture".
void ResolveTexture(System::Graphics::PMEmitter& m, const std::string& file)
{
    using System::ResourceManager;
    const std::string& name = m.textureFileName;
    const auto names = ResourceManager::GetTextureNames();
    if (std::find(names.begin(), names.end(), name) != names.end()) {
        m.sprite.texture = ResourceManager::GetTexture(name);
        return;
    }
    std::string path;
    if (!Utility::ResolveInside(System::ResourceRoot() + "Textures/VFX/", Utility::ToForwardSlashes(name), path)) {
        if (!name.empty()) Log::Print(kErrorLog, Log::WARNING, "%s: texture \"%s\" is not a file of Textures/VFX/.", file.c_str(), name.c_str());
        m.sprite.texture = ResourceManager::GetTexture("notexture");
        return;
    }
    if (System::Graphics::Texture* texture = ResourceManager::LoadTexture(path, name, false)) m.sprite.texture = texture;
}

} // namespace

bool IsValidArchetypeName(const std::string& name)
{
    // A nul would end the path early (another file, without ".json"), and a name longer than a
    // folder entry can hold, with ".json" and the save's temporary suffix, can never be written.
    constexpr std::size_t kLongestName = 200;
    const bool valid = !name.empty() && name.size() <= kLongestName && name.find('\0') == std::string::npos &&
                       name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
                       name.find("..") == std::string::npos;
    if (!valid) Log::Print(kErrorLog, Log::WARNING, "Refusing the particle archetype name \"%s\": it must name a file of SaveObjects/Particles/.", name.c_str());
    return valid;
}

std::string ArchetypePath(const std::string& name) { return System::ResourceRoot() + "SaveObjects/Particles/" + name + ".json"; }

bool LoadEmitter(const std::string& name)
{
    if (!IsValidArchetypeName(name)) return false;
    const std::string path = ArchetypePath(name);
    rapidjson::Document doc;
    if (Serialization::ParseFile(path, doc, kMaxArchetypeFileBytes) != Serialization::Result::OK) return false; // logged by the reader

    const System::Graphics::Sprite sprite(System::ResourceManager::GetTexture("notexture"), System::ResourceManager::GetMesh("regtangle"));
    const glm::vec2 origin(0.0f);
    auto emitter = std::make_unique<ParticleEmitterCPU>(&sprite, &origin, 1.0f, 1.0f);
    // The slots are read one by one; the generic reader would resize them to the file's array.
    rapidjson::Value modules;
    if (auto member = doc.FindMember("Modules"); member != doc.MemberEnd()) {
        modules = member->value; // moved out of the document
        doc.RemoveMember("Modules");
    }
    if (modules.IsArray()) ReadModules(modules, *emitter, path);
    const Serialization::Result read = Serialization::ReadFromJson(doc, *emitter);
    if (read != Serialization::Result::OK) {
        Log::Print(kErrorLog, Log::WARNING, "Failed to load particle archetype \"%s\": %s", path.c_str(), System::Serialization::ResultName(read));
        return false;
    }
    ResolveTexture(*emitter->emitterModule, path);
    const std::string key = emitter->Name;
    AddArchetype(emitter.release(), key);
    return true;
}

void LoadAllArchetypes()
{
    System::Graphics::ParticleTypeManager& names = Names();
    Serialization::LoadFromFile(System::ResourceRoot() + "SaveObjects/ParticleNames.json", names);
    for (const std::string& name : names.nameList) {
        if (name.empty()) continue;
        const auto held = Archetypes().find(name);
        if (held != Archetypes().end() && held->second) continue;
        LoadEmitter(name);
    }
}

bool SaveArchetype(const std::string& name)
{
    const auto found = Archetypes().find(name);
    if (found == Archetypes().end() || !found->second || !IsValidArchetypeName(name)) return false;
    return Serialization::SaveToFile(ArchetypePath(name), *found->second) == Serialization::Result::OK;
}

SaveAllResult SaveAllArchetypes()
{
    SaveAllResult result;
    for (const auto& [name, emitter] : Archetypes()) {
        if (!emitter) continue;
        if (SaveArchetype(name))
            ++result.saved;
        else
            result.notSaved.push_back(name);
    }
    if (!result.AllSaved()) {
        std::string names;
        for (const std::string& name : result.notSaved) names += (names.empty() ? "\"" : ", \"") + name + "\"";
        Log::Print(kErrorLog, Log::WARNING, "Save All: saved %zu of %zu particle archetypes; not saved: %s.", result.saved,
                   result.saved + result.notSaved.size(), names.c_str());
    }
    return result;
}

} // namespace ParticleSystem

BLASTOVAR_REGISTRATION
{
    rttr::registration::class_<System::Graphics::ParticleTypeManager>("ParticleTypeManager")
        .constructor<>()
        .property("nameList", &System::Graphics::ParticleTypeManager::nameList);
}
