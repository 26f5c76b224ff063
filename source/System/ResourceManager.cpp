/*
 * Keeps shaders, textures, meshes and Spine files in maps by name and hands out pointers to them.
 * A raw value passes through Add, which takes ownership, and comes back through Get, Find or the
 * GetTexture and GetMesh fallbacks; it stays valid until Shutdown deletes it or Remove hands it
 * over. One non-recursive mutex guards the maps and the alias list, so code that holds it must not
 * call another registry function that locks, and loading and deleting happen outside it. Init has
 * to run before other loads, because it registers the fallback values. The two debug windows
 * collect clicks first and act on them once the lock is free.
 */
#include "System/ResourceManager.h"

#include "Middleware/Spine/Atlas.h"
#include "System/FileSystem.h"
#include "System/Graphics/Mesh.h"
#include "System/Graphics/Shader.h"
#include "System/Graphics/SpineFile.h"
#include "System/Graphics/Texture.h"
#include "System/Log.h"
#include "System/Serialization.h"
#include "Utility/Path.h"
#include "Utility/Registration.h"
#include "debug/DebugMenuRegistry.h"
#include "debug/SaveStatus.h"

#include <cxxabi.h>
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <typeinfo>

// These property names are the keys of the alias file, so renaming one means existing files no
// longer fill that field. Only aliasList is registered for the manager, which is why saving the
// whole object never touches the maps of raw pointers.
BLASTOVAR_REGISTRATION
{
    using System::ResourceManager;
    rttr::registration::class_<ResourceManager::TextureBinding>("TextureBinding")
        .constructor<>()
        .property("alias", &ResourceManager::TextureBinding::alias)
        .property("texturePath", &ResourceManager::TextureBinding::texturePath);
    rttr::registration::class_<ResourceManager>("ResourceManager").property("aliasList", &ResourceManager::aliasList);
}

namespace System {

ResourceManager ResourceManager::instance;

using Graphics::Mesh;
using Graphics::Shader;
using Graphics::SpineFile;
using Graphics::Texture;

namespace {

// Used as the log channel of the registry; Init registers it before anything else here logs.
constexpr const char* kResourceLog = "ResourceManager";
constexpr const char* kAliasFile = "SaveObjects/TextureAliases.json";
constexpr const char* kResourceListWindow = "Graphics/Resource List";
constexpr const char* kAliasEditorWindow = "Graphics/Alias Editor";

// Guards the maps and the alias list: the loading worker fills them while the main thread draws.
std::mutex registryMutex;

ResourceManager& rm = ResourceManager::instance;

// The primary template has no body, so using a kind without a specialization fails the build.
// Callers hold registryMutex for as long as they use the returned map.
template <class T> std::unordered_map<std::string, T*>& MapOf();
template <> std::unordered_map<std::string, Shader*>& MapOf<Shader>() { return rm.shaders; }
template <> std::unordered_map<std::string, Texture*>& MapOf<Texture>() { return rm.textures; }
template <> std::unordered_map<std::string, Mesh*>& MapOf<Mesh>() { return rm.meshes; }

// The class name as written in the source ("System::Graphics::Texture"), not g++'s mangled form.
template <class T> const char* KindName()
{
    // Built once per kind, on first use, and kept until the program ends, so the pointer returned
    // below stays valid for log calls.
    static const std::string name = [] {
        int status = 0;
        // The demangler allocates its result with malloc, hence the free below. If it fails, the
        // raw typeid name is used, and freeing null does nothing.
        char* text = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
        std::string result = status == 0 && text ? text : typeid(T).name();
        std::free(text);
        return result;
    }();
    return name.c_str();
}

// The overloads let Add and Shutdown dispose of any kind with the same call. A shader needs its
// program deleted explicitly before the object goes.
void Destroy(Shader* shader)
{
    shader->DeleteProgram();
    delete shader;
}
void Destroy(Texture* texture) { delete texture; }
void Destroy(Mesh* mesh) { delete mesh; }

// For callers that already hold registryMutex. Calling Find there instead would lock the same
// mutex twice on one thread, which std::mutex does not allow.
template <class T> T* FindLocked(const std::string& name)
{
    const auto& map = MapOf<T>();
    const auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

// The skeleton's atlas pages become textures that wrap, registered under the page's file name: the
// registry owns them (the resource list shows them) and a rebuilt skeleton finds its page already
// held. A page that cannot be read shows "notexture" instead.
Spine::AtlasHooks SpinePageHooks()
{
    Spine::AtlasHooks hooks;
    hooks.loadPage = [](Spine::AtlasPage& page, const std::string& imagePath) {
        // The constructor reports an unreadable image through a zero width or height, so such a
        // texture is dropped before it can reach the registry.
        auto* texture = new Texture(imagePath, Texture::WRAP_REPEAT);
        if (texture->width == 0 || texture->height == 0)
            delete texture;
        else
            ResourceManager::Add<Texture>(texture, page.name); // a name already held keeps its texture
        // Looks the page up again instead of using `texture`, which Add has deleted if the name
        // was already held. An unreadable page whose name was loaded earlier also finds that
        // earlier texture here.
        Texture* held = ResourceManager::GetTexture(page.name);
        page.rendererObject = held;
        if (held) {
            // The page takes the size of the texture really in use. With the "notexture" fallback
            // from Init that is 2 by 2, whatever the atlas file said.
            page.width = held->width;
            page.height = held->height;
        }
    };
    // No dispose hook: the page textures stay with the registry, which frees them at shutdown.
    return hooks;
}

// Pairs the name a shader is looked up by with its file name without extension. The entry {"blur",
// "postprocess-blur"} reads postprocess-blur.vert and postprocess-blur.frag and is found as
// "blur".
struct BuiltInShader {
    const char* name;
    const char* file;
};
constexpr BuiltInShader kBuiltInShaders[] = {
    {"default", "default"},
    {"sprite", "sprite"},
    {"text", "text"},
    {"debug", "debug"},
    {"particle", "particle"},
    {"particleGPU", "particleGPU"},
    {"postprocessdefault", "postprocess-default"},
    {"invert", "postprocess-invert"},
    {"chaos", "postprocess-chaos"},
    {"sepia", "postprocess-sepia"},
    {"blur", "postprocess-blur"},
    {"bloom", "postprocess-bloom"},
    {"depthblur", "postprocess-depthblur"},
};

void AddBuiltInMeshes()
{
    // Glyph bitmaps are stored top row first, so the text quad's V runs against its y.
    const glm::vec2 text[6] = {{1, 1}, {0, 1}, {0, 0}, {0, 0}, {1, 0}, {1, 1}};
    // Each V is 1 minus the y of the same vertex: position (1, 1) gets UV (1, 0), and position (0,
    // 0) gets (0, 1). The two arrays must keep the same vertex order.
    const glm::vec2 textUV[6] = {{1, 0}, {0, 0}, {0, 1}, {0, 1}, {1, 1}, {1, 0}};
    // Both spellings are registered, each with a mesh of its own. Sharing one mesh under two names
    // would make Shutdown delete it twice.
    ResourceManager::Add(new Mesh(Graphics::kQuadPositions, Graphics::kQuadUVs, 2), "regtangle");
    ResourceManager::Add(new Mesh(Graphics::kQuadPositions, Graphics::kQuadUVs, 2), "rectangle");
    ResourceManager::Add(new Mesh(text, textUV, 2), "text");
}

// Expects size * size texels of four bytes each, so a size of 2 reads 16 bytes. The pixels are
// only read, and the caller's array may be a local one.
void AddBuiltInTexture(const std::string& name, const unsigned char* rgba, int size)
{
    auto* texture = new Texture();
    Texture::Upload(texture->id.get(), rgba, size, size, Texture::WRAP_REPEAT, Texture::FILTER_NEAREST);
    texture->width = texture->height = size;
    texture->opaque = Texture::EveryTexelOpaque(rgba, size, size);
    // There is no image file behind this texture, so the path holds a marker instead.
    texture->path = "custom";
    ResourceManager::Add(texture, name);
}

} // namespace

// After a false return the caller must not touch the value again, since it has been deleted. A
// pointer may be registered under one name only, because Shutdown deletes once per entry.
template <class T> bool ResourceManager::Add(T* value, const std::string& name)
{
    if (!value) {
        Log::Print(kResourceLog, Log::WARNING, "Cannot add '%s', value is null.", name.c_str());
        return false;
    }
    if (name.empty()) {
        Log::Print(kResourceLog, Log::WARNING, "Cannot add '%s', with no name.", KindName<T>());
        Destroy(value);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        // emplace leaves an existing entry alone, so the first value registered under a name wins
        // and pointers to it stay good. The lock ends with this block, before the refused value is
        // logged and destroyed.
        if (MapOf<T>().emplace(name, value).second) return true;
    }
    Log::Print(kResourceLog, Log::WARNING, "Cannot add '%s', with duplicate name '%s'.", KindName<T>(), name.c_str());
    Destroy(value);
    return false;
}

template <class T> T* ResourceManager::Find(const std::string& name)
{
    std::lock_guard<std::mutex> lock(registryMutex);
    return FindLocked<T>(name);
}

// Goes through Find, so the lock is already released when a miss is logged. The returned pointer
// is not protected by the lock; it relies on the entry not being removed and deleted meanwhile.
template <class T> typename ResourceKinds::Handle<T>::type ResourceManager::Get(const std::string& name)
{
    T* found = Find<T>(name);
    if (!found) Log::Print(kResourceLog, Log::WARNING, "Cannot get '%s', with duplicate name '%s'.", KindName<T>(), name.c_str());
    return found;
}

// The shared pointer is copied under the lock, so a caller keeps its skeleton alive even if
// LoadTextureAliases replaces the entry right afterwards.
template <> std::shared_ptr<SpineFile> ResourceManager::Get<SpineFile>(const std::string& name)
{
    std::lock_guard<std::mutex> lock(registryMutex);
    const auto it = rm.spineFiles.find(name);
    return it == rm.spineFiles.end() ? nullptr : it->second;
}

// Only the map entry goes. A caller that still needs the pointer must fetch it before this call,
// since the return value says only whether the name was held.
template <class T> bool ResourceManager::Remove(const std::string& name)
{
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        if (MapOf<T>().erase(name) != 0) return true;
    }
    Log::Print(kResourceLog, Log::WARNING, "Cannot remove '%s', with duplicate name '%s'.", KindName<T>(), name.c_str());
    return false;
}

// The template bodies live in this source file, so other files can link only against the kinds
// instantiated here. A new raw-pointer kind needs its lines in this list, a MapOf specialization
// and a Destroy overload.
template bool ResourceManager::Add<Shader>(Shader*, const std::string&);
template bool ResourceManager::Add<Texture>(Texture*, const std::string&);
template bool ResourceManager::Add<Mesh>(Mesh*, const std::string&);
template Shader* ResourceManager::Get<Shader>(const std::string&);
template Texture* ResourceManager::Get<Texture>(const std::string&);
template Mesh* ResourceManager::Get<Mesh>(const std::string&);
template Shader* ResourceManager::Find<Shader>(const std::string&);
template Texture* ResourceManager::Find<Texture>(const std::string&);
template Mesh* ResourceManager::Find<Mesh>(const std::string&);
template bool ResourceManager::Remove<Shader>(const std::string&);
template bool ResourceManager::Remove<Texture>(const std::string&);
template bool ResourceManager::Remove<Mesh>(const std::string&);

// A miss logs twice, once in Get and once here. The fallback uses Get rather than GetTexture, so a
// missing "notexture" ends in null instead of endless recursion; that happens before Init and
// after Shutdown.
Texture* ResourceManager::GetTexture(const std::string& name)
{
    if (Texture* texture = Get<Texture>(name)) return texture;
    Log::Print(kResourceLog, Log::INFO, "Cannot use texture '%s', using default.", name.c_str());
    return Get<Texture>("notexture");
}

Mesh* ResourceManager::GetMesh(const std::string& name)
{
    if (Mesh* mesh = Get<Mesh>(name)) return mesh;
    Log::Print(kResourceLog, Log::INFO, "Cannot use mesh '%s', using default.", name.c_str());
    return Get<Mesh>("rectangle");
}

// Returns copies, so the caller can walk the list without the lock. The order is that of the hash
// map and may change when textures are added.
std::vector<std::string> ResourceManager::GetTextureNames()
{
    std::lock_guard<std::mutex> lock(registryMutex);
    std::vector<std::string> names;
    names.reserve(rm.textures.size());
    for (const auto& entry : rm.textures) names.push_back(entry.first);
    return names;
}

std::string ResourceManager::ShaderFolder() { return ResourceRoot() + "Shaders/"; }

Shader* ResourceManager::LoadShader(const std::string& file, const std::string& name)
{
    const std::string folder = ShaderFolder();
    // The file name comes without extension; both stages share it.
    auto* shader = new Shader(Shader::Create(folder + file + ".vert", folder + file + ".frag"));
    // Add has deleted the shader if it refused the name, so null is returned and not the shader
    // already held under that name.
    if (!Add(shader, name)) return nullptr;
    return Get<Shader>(name);
}

Texture* ResourceManager::LoadTexture(const std::string& path, const std::string& name, bool repeat)
{
    auto* texture = new Texture(path, repeat ? Texture::WRAP_REPEAT : Texture::WRAP_CLAMP);
    // Zero size means the image could not be read. Nothing is registered then, so a later call
    // with the same name can still succeed.
    if (texture->width == 0 || texture->height == 0) {
        delete texture;
        return GetTexture("notexture");
    }
    if (!Add(texture, name)) return nullptr;
    return GetTexture(name);
}

void ResourceManager::LoadTextureAliases()
{
    const std::string root = ResourceRoot();
    // Read into a scratch record, so the list in use changes in one step under the lock.
    ResourceManager file;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        // Starting from the current list matters because reading keeps whatever the file does not
        // mention: a file without an aliasList key leaves the list as it is instead of emptying
        // it.
        file.aliasList = rm.aliasList;
    }
    // On failure the list in use is untouched, since only the scratch record was written to, and
    // the skeleton below is still loaded.
    if (Serialization::LoadFromFile(root + kAliasFile, file) != Serialization::OK) {
        Log::Print(kResourceLog, Log::WARNING, "Failed to load texture aliases file!");
    } else {
        {
            std::lock_guard<std::mutex> lock(registryMutex);
            rm.aliasList = file.aliasList;
        }
        const std::string folder = root + "Textures/";
        // Walks the scratch copy, not the shared list, so images are decoded without the lock and
        // edits made in the alias editor meanwhile cannot disturb the loop.
        for (const TextureBinding& binding : file.aliasList) {
            std::string path;
            // On success `path` receives the resolved file path. A binding that does not resolve
            // inside the Textures folder is logged and skipped, and the remaining ones still load.
            if (!Utility::ResolveInside(folder, binding.texturePath, path)) {
                Log::Print(kResourceLog, Log::WARNING, "Cannot load texture alias '%s': '%s' is not a path inside %s.",
                           binding.alias.c_str(), binding.texturePath.c_str(), folder.c_str());
                continue;
            }
            bool held = false;
            {
                std::lock_guard<std::mutex> lock(registryMutex);
                // The lock covers just this look. If another thread adds the name before
                // LoadTexture runs, Add still refuses the second texture, so this check saves work
                // but is not what keeps names unique.
                held = FindLocked<Texture>(binding.alias) != nullptr;
            }
            // A reload keeps the texture already held: decoding it again would only be thrown away.
            if (held) {
                Log::Print(kResourceLog, Log::WARNING, "Cannot add '%s', with duplicate name '%s'.", KindName<Texture>(),
                           binding.alias.c_str());
                continue;
            }
            LoadTexture(path, binding.alias, false);
        }
    }

    const std::string spine = root + "Spine/CH_CharcterSprite_Redesign_03";
    // Must be built before the lock is taken, because the page hook calls Add and GetTexture,
    // which lock the same mutex.
    auto character = std::make_shared<SpineFile>(spine + ".atlas", spine + ".json", 0.0625f, SpinePageHooks());
    std::shared_ptr<SpineFile> replaced;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        // On the first load the index operator creates an empty entry and `replaced` comes out
        // null. Callers that fetched the old skeleton earlier keep their own reference to it.
        replaced = std::exchange(rm.spineFiles["character"], std::move(character));
    }
    // `replaced` frees its page textures here, outside the lock.
}

bool ResourceManager::SaveTextureAliases()
{
    const std::string path = ResourceRoot() + kAliasFile;
    Serialization::Result result;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        // Serialization reads the alias list directly from the shared object, so the lock is held
        // until the file has been written. Logging waits until it is released.
        result = Serialization::SaveToFile(path, rm);
    }
    if (result != Serialization::OK)
        Log::Print(kResourceLog, Log::WARNING, "Texture aliases not saved to %s (%s)", path.c_str(), System::Serialization::ResultName(result));
    return result == Serialization::OK;
}

void ResourceManager::AddNewBinding()
{
    std::lock_guard<std::mutex> lock(registryMutex);
    // Inserting at the front moves the existing bindings up by one and may reallocate the vector,
    // so references into the list do not survive this call.
    rm.aliasList.insert(rm.aliasList.begin(), TextureBinding{});
}

void ResourceManager::Init()
{
    Log::RegisterCallID(kResourceLog, Log::INFO);
    const std::string folder = ShaderFolder();
    std::error_code error;
    // The error_code overload does not throw. A missing folder is only reported, and the shader
    // loads below are tried anyway.
    if (!std::filesystem::is_directory(folder, error))
        Log::Print(kResourceLog, Log::WARNING, "No shader folder %s: give the folder that holds the game's data with -r.", folder.c_str());
    for (const BuiltInShader& shader : kBuiltInShaders) LoadShader(shader.file, shader.name);
    AddBuiltInMeshes();
    const unsigned char noTexture[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const unsigned char white[4] = {255, 255, 255, 255};
    // The array holds 2 * 2 texels of 4 bytes. This texture must stay registered under exactly
    // this name, since GetTexture and LoadTexture fall back to it.
    AddBuiltInTexture("notexture", noTexture, 2);
    AddBuiltInTexture("white", white, 1);
    DebugMenuRegistry::Register(kResourceListWindow, &ShowResourceList);
    // The menu entry takes no arguments, so the lambda supplies the null `open` pointer, which
    // gives the window no close button.
    DebugMenuRegistry::Register(kAliasEditorWindow, [] { ShowAliasEditor(nullptr); });
}

void ResourceManager::Shutdown()
{
    // The maps are swapped into locals under the lock and emptied from there. Lookups from then on
    // find nothing instead of pointers about to be deleted, and the deletions run without the
    // lock. Pointers handed out earlier are dangling afterwards.
    decltype(rm.shaders) shaders;
    decltype(rm.textures) textures;
    decltype(rm.meshes) meshes;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        shaders.swap(rm.shaders);
        textures.swap(rm.textures);
        meshes.swap(rm.meshes);
    }
    for (auto& entry : shaders) Destroy(entry.second);
    for (auto& entry : textures) Destroy(entry.second);
    for (auto& entry : meshes) Destroy(entry.second);
    DebugMenuRegistry::Unregister(kAliasEditorWindow);
    DebugMenuRegistry::Unregister(kResourceListWindow);
}

// ---- debug windows -------------------------------------------------------------------------------

namespace {

// Draws one window with a scrolling two-column list. It runs while ShowResourceList holds the
// registry lock, so `extra`, which fills the second column for each entry, must not call functions
// that take it.
template <class T, class Extra> void ShowList(const char* title, const std::unordered_map<std::string, T*>& map, Extra extra)
{
    ImGui::Begin(title);
    ImGui::BeginChild((std::string("##child") + title).c_str(), ImVec2(300, 300));
    int index = 0;
    for (const auto& entry : map) {
        ImGui::Columns(2, nullptr, false);
        ImGui::SetColumnOffset(1, 170);
        // The number is just the position in the hash map's current order, not a stable id.
        ImGui::Text("[%d]: %s", index++, entry.first.c_str());
        ImGui::NextColumn();
        extra(entry.second);
        ImGui::Columns(1);
        ImGui::Spacing();
    }
    ImGui::EndChild();
    ImGui::End();
}

void NoExtra(const void*) {}

// Edits a string in place. The buffer keeps room to grow past the longest text in the file, so a
// long path is never cut short by being shown.
bool InputString(const char* label, std::string& text)
{
    // ImGui edits a fixed buffer, so the text is copied into one with 100 spare bytes: a
    // 30-character path gets 130 bytes and can grow to 129 characters in that frame. The next
    // frame starts with fresh room.
    std::string buffer = text;
    buffer.resize(std::max<std::size_t>(100, text.size() + 100), '\0');
    if (!ImGui::InputText(label, buffer.data(), buffer.size())) return false;
    // Assigning from c_str() stops at the first terminator and drops the padding.
    text = buffer.c_str();
    return true;
}

} // namespace

void ResourceManager::ShowResourceList()
{
    // Static, so that the checkboxes and typed text last from frame to frame.
    static bool showTextures = false, showMeshes = false, showShaders = false;
    static char textureFile[255] = "", textureName[255] = "", meshName[255] = "", shaderFile[255] = "", shaderName[255] = "";

    ImGui::Begin("Resource List");
    ImGui::Checkbox("Show Textures", &showTextures);
    ImGui::Checkbox("Show Meshes", &showMeshes);
    ImGui::Checkbox("Show Shaders", &showShaders);
    ImGui::InputText("Texture File", textureFile, sizeof textureFile);
    ImGui::InputText("Texture Name", textureName, sizeof textureName);
    // The clicks are only remembered here. The loads run at the end, after the lists are drawn and
    // the lock is released, since Add and the loaders lock it themselves.
    const bool loadTexture = ImGui::Button("Load Texture");
    ImGui::InputText("Mesh Name", meshName, sizeof meshName);
    const bool addMesh = ImGui::Button("Add Mesh");
    ImGui::InputText("Shader File", shaderFile, sizeof shaderFile);
    ImGui::InputText("Shader Name", shaderName, sizeof shaderName);
    const bool loadShader = ImGui::Button("Load Shader");
    ImGui::End();

    {
        std::lock_guard<std::mutex> lock(registryMutex);
        if (showShaders) ShowList("Shader List", rm.shaders, NoExtra);
        if (showTextures)
            ShowList("Texture List", rm.textures, [](const Texture* texture) {
                // The texture's integer id is widened to pointer size before it is cast to ImGui's
                // texture handle type.
                ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture->GetID())), ImVec2(100, 100),
                             ImVec2(0, 0), ImVec2(1, 1));
            });
        if (showMeshes) ShowList("Mesh List", rm.meshes, NoExtra);
    }

    if (loadTexture) LoadTexture(textureFile, textureName, false);
    if (addMesh) Add<Mesh>(nullptr, meshName); // the window has no way to give mesh data
    if (loadShader) LoadShader(shaderFile, shaderName);
}

void ResourceManager::ShowAliasEditor(bool* open)
{
    // ImGui wants End called even when Begin returns false for a collapsed window.
    if (!ImGui::Begin("Alias Editor", open)) {
        ImGui::End();
        return;
    }
    static SaveStatus saveStatus;
    // Runs before the rows are drawn, so it saves the list as it stood after the previous frame,
    // and before the lock below, which SaveTextureAliases takes itself.
    if (ImGui::Button("Save Aliases")) saveStatus.Record(SaveTextureAliases(), ResourceRoot() + kAliasFile);
    ImGui::SameLine();
    if (ImGui::Button("Add New Resource")) AddNewBinding();
    ImGui::SameLine();
    const bool reload = ImGui::Button("Reload Alias Bindings");
    saveStatus.Show();
    {
        // Held while the rows are drawn, because the fields edit the list in place and a load on
        // another thread could replace it.
        std::lock_guard<std::mutex> lock(registryMutex);
        ImGui::Columns(2);
        for (std::size_t i = 0; i < rm.aliasList.size(); ++i) {
            // The part after ## is not shown but makes the widget's id unique per row; without the
            // index, rows with equal labels would share their input state.
            InputString(("alias##" + std::to_string(i)).c_str(), rm.aliasList[i].alias);
            ImGui::NextColumn();
            InputString(("path##" + std::to_string(i)).c_str(), rm.aliasList[i].texturePath);
            ImGui::NextColumn();
        }
        ImGui::Columns(1);
    }
    ImGui::End();
    // Left until last because it takes the lock and may replace the list the rows were drawn from.
    // Edits not yet saved are overwritten by what the file holds.
    if (reload) LoadTextureAliases();
}

} // namespace System
