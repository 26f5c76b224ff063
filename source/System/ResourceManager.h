#pragma once
#include <rttr/type>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace System::Graphics {
class Shader;
class Texture;
class Mesh;
class SpineFile;
} // namespace System::Graphics

namespace System {

namespace ResourceKinds {
// What Get returns for each kind: the registry's own pointer, or a shared Spine file.
template <class T> struct Handle {
    using type = T*;
};
template <> struct Handle<Graphics::SpineFile> {
    using type = std::shared_ptr<Graphics::SpineFile>;
};
} // namespace ResourceKinds

// The one registry of named shaders, textures, meshes and Spine files, and the texture aliases of
// SaveObjects/TextureAliases.json. Lookups of names it does not hold fall back to "notexture" and
// "rectangle" with a log line. The maps are guarded: the loading worker adds textures while the
// main thread's loading screen looks them up.
class ResourceManager {
    RTTR_ENABLE()
public:
    struct TextureBinding {
        std::string alias;       // the texture's name in the registry
        std::string texturePath; // the image, relative to the resource root's "Textures/" folder
    };

    static ResourceManager instance;

    std::unordered_map<std::string, Graphics::Shader*> shaders;
    std::unordered_map<std::string, Graphics::Texture*> textures;
    std::unordered_map<std::string, Graphics::Mesh*> meshes;
    std::unordered_map<std::string, std::shared_ptr<Graphics::SpineFile>> spineFiles;
    std::vector<TextureBinding> aliasList;

    // The built-in shaders, meshes and textures, and the two debug windows.
    static void Init();
    // Deletes every shader, texture and mesh held and removes the debug windows.
    static void Shutdown();

    // The registry owns what it is handed, whether it keeps it or not: a refused value (null, no
    // name, a name already held) is deleted at once and false returned.
    template <class T> static bool Add(T* value, const std::string& name);
    // Null (with a log line) when the name is not held; Spine files log nothing.
    template <class T> static typename ResourceKinds::Handle<T>::type Get(const std::string& name);
    // Null without a word: for probes that have an answer to a missing name.
    template <class T> static T* Find(const std::string& name);
    // Takes the name out of the registry; the texture itself is not deleted and is now the caller's.
    template <class T> static bool Remove(const std::string& name);

    static Graphics::Texture* GetTexture(const std::string& name);
    static Graphics::Mesh* GetMesh(const std::string& name);
    static std::vector<std::string> GetTextureNames();

    // Reads <shader folder>file.vert and .frag and adds the program under name; null when refused.
    static Graphics::Shader* LoadShader(const std::string& file, const std::string& name);
    // An image file (full path) under name, clamped unless repeat; an unreadable file gives
    // "notexture" and adds nothing, a refused name gives null.
    static Graphics::Texture* LoadTexture(const std::string& path, const std::string& name, bool repeat);
    // Reads the alias file, loads each alias not yet held, then (re)loads the "character" skeleton.
    static void LoadTextureAliases();
    // Writes the alias list to the alias file, whole or not at all; false (with a log line) when the
    // file could not be replaced, which leaves the old one as it was.
    static bool SaveTextureAliases();

    // "Add New Resource" of the alias editor: an empty binding at the front of the list.
    static void AddNewBinding();
    // Where the shader files are read from: the data root's "Shaders/", like every other file, so
    // that -r moves them too and the folder the program was started from plays no part.
    static std::string ShaderFolder();

    static void ShowResourceList();
    static void ShowAliasEditor(bool* open);
};

} // namespace System

namespace System {
template <>
std::shared_ptr<Graphics::SpineFile> ResourceManager::Get<Graphics::SpineFile>(const std::string& name);
} // namespace System
