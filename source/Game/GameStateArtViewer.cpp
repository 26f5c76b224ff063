/*
 * Runs the sprite-asset editor as a screen, on one shared Viewer that holds the sprite being
 * edited, the asset that gets saved and the flags of the open windows. Each frame Update draws the
 * menu bar and windows first, which change the Viewer directly, then advances whatever sprite is
 * left and submits its outline. The asset only borrows a raw pointer to the sprite, so the
 * functions that create, replace or delete the sprite must set that pointer again. The Viewer
 * outlives the state object: OnEnter sets its starting values, and OnExit releases the sprite and
 * closes the windows.
 */
#include "Game/GameStateArtViewer.h"

#include "System/Engine.h"
#include "System/Graphics/Animation.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/SpriteDataPath.h"
#include "System/Log.h"
#include "System/ResourceManager.h"
#include "System/Time.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

using System::Graphics::AnimationSprite;
using System::Graphics::Sprite;
using System::Graphics::SpriteWrapper;

namespace ArtViewer {

namespace {

const ImVec4 kYellow(1.0f, 1.0f, 0.0f, 1.0f);
const ImVec4 kGreen(0.0f, 1.0f, 0.0f, 1.0f);
const ImVec4 kRed(1.0f, 0.0f, 0.0f, 1.0f);
constexpr const char* kNoSprite = "There is no sprite: start one with File > New Sprite or load a sprite asset.";

// The regular files of SpriteData, by name, in name order (the folder's own order differs from
// one file system to the next).
std::vector<std::string> SpriteDataFiles()
{
    std::vector<std::string> names;
    std::error_code error;
    // Both the constructor and increment take an error code, so a missing or unreadable folder
    // ends the loop instead of throwing, and the names found so far are still returned.
    for (std::filesystem::directory_iterator it(System::Graphics::SpriteDataFolder(), error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (it->is_regular_file(kind)) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// True only for a regular file: a folder of that name, or a lookup that fails, counts as not
// existing.
bool FileExists(const std::string& name)
{
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(System::Graphics::SpriteDataFolder()) / name, error);
}

// A window that edits the sprite shows a note instead while there is none (spine mode).
bool HaveSprite()
{
    // Called after Begin in the windows' conditions, so the note lands inside the window that
    // needs the sprite.
    if (State().sprite) return true;
    ImGui::TextWrapped("%s", kNoSprite);
    return false;
}

// Every file of SpriteData with a button `button` + "##" + name beside it; the name whose button
// was pressed, or "".
std::string FileButtons(const char* button)
{
    // The folder is read again on each call, so a file saved a moment ago shows up in the next
    // frame's list.
    std::string pressed;
    for (const std::string& name : SpriteDataFiles()) {
        ImGui::TextUnformatted(name.c_str());
        ImGui::SameLine();
        // The buttons share one visible text. ImGui builds a widget's identity from the whole
        // label and hides what follows "##", so the file name is what keeps the buttons apart.
        if (ImGui::Button((std::string(button) + "##" + name).c_str())) pressed = name;
    }
    return pressed;
}

// ImGui flips the flag itself when the entry is clicked and draws a check mark while it is set, so
// the same entry opens and closes its window.
bool MenuToggle(const char* label, bool& open) { return ImGui::MenuItem(label, nullptr, &open); }

void ShowMenus()
{
    Viewer& v = State();
    Windows& w = v.windows;
    if (!ImGui::BeginMainMenuBar()) return;
    if (ImGui::BeginMenu("File")) {
        if (ImGui::MenuItem("New Sprite")) {
            // ClearSprite has to come first: it empties the asset's animation list, which
            // NewSprite leaves alone, and a blank sprite would otherwise be saved with the old
            // animations.
            ClearSprite();
            NewSprite();
        }
        if (ImGui::MenuItem("New Spine Asset")) NewSpineAsset();
        MenuToggle("Save Asset", w.saveFile);
        MenuToggle("Load Asset", w.openFile);
        ImGui::EndMenu();
    }
    // The mode is read after the File menu has run, so choosing "New Spine Asset" swaps these
    // menus for the Spine one within the same frame.
    if (!v.bSpineMode && ImGui::BeginMenu("Sprite")) {
        MenuToggle("Texture Selector", w.setTexture);
        MenuToggle("Set Sprite Size", w.spriteSize);
        MenuToggle("Show Sprite Data", w.spriteData);
        ImGui::EndMenu();
    }
    if (!v.bSpineMode && ImGui::BeginMenu("Sprite Animation")) {
        MenuToggle("Sprite Sheet Dimensions", w.sheetDimensions);
        MenuToggle("Create New Animation", w.newAnimation);
        MenuToggle("View Existing Animations", w.viewAnimation);
        ImGui::EndMenu();
    }
    if (v.bSpineMode && ImGui::BeginMenu("Spine")) {
        // No spine editing exists yet: both entries lead to the asset files.
        MenuToggle("Texture / Atlas Selector", w.openFile);
        MenuToggle("Animation Viewer", w.openFile);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Misc")) {
        MenuToggle("Playback Options", w.playback);
        MenuToggle("Alias Editor", w.aliasEditor);
        ImGui::EndMenu();
    }
    ImGui::EndMainMenuBar();
}

void OpenFileWindow()
{
    Viewer& v = State();
    if (!ImGui::Begin("Open File", &v.windows.openFile)) {
        // ImGui wants End after each Begin, even when Begin returns false for a collapsed window.
        // The windows that test Begin together with HaveSprite therefore call End outside the
        // condition. Menus differ: their End calls belong only to a Begin that returned true.
        ImGui::End();
        return;
    }
    const std::string chosen = FileButtons("Open File");
    if (!chosen.empty()) {
        OpenFile(chosen);
        v.windows.openFile = false;
    }
    ImGui::End();
}

void SaveFileWindow()
{
    Viewer& v = State();
    if (!ImGui::Begin("Save File", &v.windows.saveFile)) {
        ImGui::End();
        return;
    }
    ImGui::InputText("Save File As: ", v.saveName.data(), v.saveName.size());
    ImGui::SameLine();
    // SaveNewFile runs only on the press, and the window stays open after a refusal so that the
    // note it left can be read.
    if (ImGui::Button("Save New File") && SaveNewFile(v.saveName.data())) v.windows.saveFile = false;
    if (!v.saveNote.empty()) ImGui::TextColored(kRed, "%s", v.saveNote.c_str());
    // This path skips SaveNewFile and its check for an existing name, since replacing a listed
    // file is the purpose here.
    const std::string overwrite = FileButtons("Overwrite File");
    if (!overwrite.empty()) {
        if (v.artAsset.Save(overwrite) == Serialization::Result::OK) {
            v.saveNote.clear();
            v.windows.saveFile = false;
        } else {
            v.saveNote = "Could not save \"" + overwrite + "\"; the file is as it was.";
        }
    }
    ImGui::End();
}

void SetTextureWindow()
{
    Viewer& v = State();
    ImGui::SetNextWindowSize(ImVec2(200, 120));
    if (ImGui::Begin("Set Texture", &v.windows.setTexture, ImGuiWindowFlags_NoResize) && HaveSprite()) {
        std::string chosen;
        System::Graphics::TextureSelector(chosen, v.sprite->texture);
        // Picking the texture already in use changes nothing. Otherwise the name and the pointer
        // change together: the name belongs to the asset that is saved, the pointer to the sprite
        // on screen.
        if (!chosen.empty() && System::ResourceManager::GetTexture(chosen) != v.sprite->texture) {
            v.artAsset.textureName = chosen;
            v.sprite->texture = System::ResourceManager::GetTexture(chosen);
        }
    }
    ImGui::End();
}

// Two sizes are offered: the first field writes the sprite's own size directly, while the second
// changes displaySize and rebuilds the sheet from it.
void SpriteSizeWindow()
{
    Viewer& v = State();
    if (ImGui::Begin("Set Sprite Size", &v.windows.spriteSize) && HaveSprite()) {
        ImGui::InputFloat2("Actual Sprite Size", &v.sprite->size.x, "%.2f");
        if (ImGui::InputFloat2("Display Size", &v.displaySize.x, "%.2f")) {
            // The size goes back to displaySize before SetSpriteSheet, here and in the sheet
            // window, so each rebuild starts from the full display size and not from what an
            // earlier rebuild or edit left in the sprite.
            v.sprite->size = v.displaySize;
            v.sprite->SetSpriteSheet(static_cast<std::uint32_t>(v.sheetColumns), static_cast<std::uint32_t>(v.sheetRows));
        }
    }
    ImGui::End();
}

void SheetDimensionsWindow()
{
    Viewer& v = State();
    ImGui::SetNextWindowSize(ImVec2(400, 100));
    if (ImGui::Begin("Sprite Sheet Dimensions", &v.windows.sheetDimensions, ImGuiWindowFlags_NoResize) && HaveSprite()) {
        // The count typed gives way to the other one, so the field shows the sheet that is made.
        const bool columnsTyped = ImGui::InputInt("# Columns", &v.sheetColumns);
        if (columnsTyped) v.sheetColumns = static_cast<int>(System::Graphics::LimitSheetCount(v.sheetColumns, v.sheetRows));
        const bool rowsTyped = ImGui::InputInt("# Rows", &v.sheetRows);
        if (rowsTyped) v.sheetRows = static_cast<int>(System::Graphics::LimitSheetCount(v.sheetRows, v.sheetColumns));
        // The two results are kept in variables so that both fields are drawn each frame. Calling
        // the inputs inside this condition would skip the second one whenever the first had
        // changed.
        if (columnsTyped || rowsTyped) {
            v.sprite->size = v.displaySize;
            v.sprite->SetSpriteSheet(static_cast<std::uint32_t>(v.sheetColumns), static_cast<std::uint32_t>(v.sheetRows));
            // The new sheet starts at frame 0: show that cell, as an opened asset does.
            v.viewFrame = 0;
            v.sprite->spriteSheet.UpdateUV();
        }
        if (ImGui::InputInt("View Frame", &v.viewFrame)) {
            auto& sheet = v.sprite->spriteSheet;
            // The limited frame is copied back into the field. On a sheet of 12 frames, typing 12
            // or -1 shows 11 in both cases.
            sheet.frame = LimitFrame(v.viewFrame, sheet.frameNumber);
            v.viewFrame = static_cast<int>(sheet.frame);
            sheet.UpdateUV();
        }
    }
    ImGui::End();
}

void SpriteDataWindow()
{
    Viewer& v = State();
    if (ImGui::Begin("Sprite Data Viewer", &v.windows.spriteData) && HaveSprite()) {
        ImGui::TextColored(kYellow, "NOTE: The below is simply a representation of the data which\n"
                                    "will be saved, but only the 'Properties' section is editable.");
        v.sprite->Inspect();
    }
    ImGui::End();
}

// Works in two stages, chosen by whether pendingAnimation is set: first the frame range, speed and
// loop count are typed, then the clip made from them is named, inspected and added to the sprite
// or cancelled.
void NewAnimationWindow()
{
    Viewer& v = State();
    if (!ImGui::Begin("New Animation", &v.windows.newAnimation)) {
        ImGui::End();
        return;
    }
    if (!v.pendingAnimation) {
        ImGui::TextColored(kGreen, "Creating a new animation sequence");
        ImGui::InputScalar("Start Frame", ImGuiDataType_U32, &v.startFrame);
        ImGui::InputScalar("End Frame", ImGuiDataType_U32, &v.endFrame);
        ImGui::InputFloat("Animation Speed", &v.animationSpeed, 0.0f, 0.0f, "%.3f");
        ImGui::TextColored(kYellow, "A loop count of -1 means to loop infinitely.\n"
                                    "0 means doesn't loop. Values > 0 have that many number of loops.");
        ImGui::InputInt("Loop Count", &v.loopCount, 1, 100);
        if (ImGui::Button("Create New Animation Sequence")) {
            auto clip = std::make_unique<AnimationSprite>();
            // The clip belongs to no sprite yet; it stays in the Viewer until it is added or
            // dropped.
            clip->owner = nullptr;
            clip->speed = v.animationSpeed;
            clip->startFrame = v.startFrame;
            clip->endFrame = v.endFrame;
            clip->frames = FrameCount(v.startFrame, v.endFrame);
            clip->loop = v.loopCount;
            clip->haveSequence = false;
            v.pendingAnimation = std::move(clip);
        }
    } else {
        ImGui::TextColored(kYellow, "Editing an existing animation sequence");
        if (ImGui::Button("Cancel New Animation Creation")) {
            v.pendingAnimation.reset();
            // Leave at once: the lines below use pendingAnimation, which has just become null.
            ImGui::End();
            return;
        }
        ImGui::InputText("Animation Name", v.animationName.data(), v.animationName.size());
        v.pendingAnimation->InspectSequence();
        if (!v.sprite || !v.sprite->GetAnimator()) {
            ImGui::TextWrapped("%s", kNoSprite);
        } else if (ImGui::Button("Add Animation to Sprite")) {
            const std::string name = v.animationName.data();
            System::Graphics::AnimationWrapper saved;
            saved.name = name;
            // The asset gets its own copy for saving, and it must be taken before the next call
            // moves the clip to the animator. The move also leaves pendingAnimation null, which
            // returns the window to its first stage on the next frame.
            saved.animationData = *v.pendingAnimation;
            v.artAsset.animations.push_back(saved);
            v.sprite->GetAnimator()->AddAnimation(std::move(v.pendingAnimation), name);
        }
    }
    ImGui::End();
}

void ViewAnimationWindow()
{
    Viewer& v = State();
    if (ImGui::Begin("View Animation", &v.windows.viewAnimation) && HaveSprite()) {
        if (System::Graphics::Animator* animator = v.sprite->GetAnimator()) animator->Inspect();
        else ImGui::TextColored(kRed, "Something went wrong! Sprite does not have animator.");
    }
    ImGui::End();
}

void PlaybackWindow()
{
    Viewer& v = State();
    if (ImGui::Begin("Art Viewer", &v.windows.playback)) {
        if (Renderer::camera && ImGui::DragFloat("Sprite Zoom", &Renderer::camera->zoom, 0.1f, 0.1f, 4.0f, "%.3f")) {
            // The limits of DragFloat hold for dragging, but a value typed into the field can pass
            // them. The clamp keeps the zoom above zero before the projection is rebuilt.
            Renderer::camera->zoom = std::clamp(Renderer::camera->zoom, 0.1f, 4.0f);
            Renderer::UpdateProjection();
        }
        ImGui::Checkbox("Draw Outline", &v.bDrawOutline);
        ImGui::InputFloat("Outline Width", &v.outlineWidth, 0.0f, 0.0f, "%.3f");
        ImGui::ColorEdit3("Outline Color", &v.outlineColor.x);
    }
    ImGui::End();
}

} // namespace

// The Viewer is built on the first call and lives until the program ends, so references to it stay
// valid across screens.
Viewer& State()
{
    static Viewer viewer;
    return viewer;
}

namespace {

// What the viewer shows of an asset, back to a blank one's: a new asset must not carry the last
// one's texture or sheet into its file.
void ForgetLastAsset()
{
    Viewer& v = State();
    v.artAsset.textureName = "notexture";
    v.sheetColumns = 1;
    v.sheetRows = 1;
    v.viewFrame = 0;
    // A half-built animation counts the last asset's frames.
    v.pendingAnimation.reset();
    v.startFrame = 0;
    v.endFrame = 1;
}

} // namespace

// Takes its size from displaySize, so that must be set beforehand. It does not touch the asset's
// animations; a caller replacing an earlier sprite clears them through ClearSprite.
void NewSprite()
{
    Viewer& v = State();
    ForgetLastAsset();
    v.bSpineMode = false;
    v.sprite = std::make_unique<Sprite>(System::ResourceManager::GetTexture("notexture"), System::ResourceManager::GetMesh("regtangle"));
    v.sprite->size = v.displaySize;
    // The animator is given the sprite's raw address, so it is made for this one sprite and cannot
    // be carried over to another.
    v.sprite->SetAnimator(std::make_shared<System::Graphics::Animator>(v.sprite.get()));
    v.artAsset.spriteData = v.sprite.get();
}

void NewSpineAsset()
{
    Viewer& v = State();
    ClearSprite();
    ForgetLastAsset();
    v.bSpineMode = true;
}

void ClearSprite()
{
    Viewer& v = State();
    // With no sprite there is nothing to do, so calling this twice in a row is harmless.
    if (!v.sprite) return;
    v.sprite.reset();
    v.artAsset.spriteData = nullptr;
    v.artAsset.animations.clear();
}

bool OpenFile(const std::string& fileName)
{
    Viewer& v = State();
    ClearSprite();
    v.bSpineMode = false;
    // The asset needs a sprite to load into, and this local one serves only for that. The sprite
    // that is kept comes from CreateSprite afterwards.
    Sprite target(System::ResourceManager::GetTexture("notexture"), System::ResourceManager::GetMesh("regtangle"));
    v.artAsset.spriteData = &target;
    // Read the file as it is now, not as it was when something last loaded it.
    SpriteWrapper::DropCached(fileName);
    const bool loaded = v.artAsset.Load(fileName) == Serialization::Result::OK;
    v.sprite = v.artAsset.CreateSprite();
    // This must happen before the function returns, because the asset still points at the local
    // sprite, which is destroyed then.
    v.artAsset.spriteData = v.sprite.get();
    auto& sheet = v.sprite->spriteSheet;
    sheet.frame = 0;
    sheet.UpdateUV();
    // The limit is applied while the count is still unsigned, as a huge value could turn negative
    // in an int. A count of 0 becomes 1 and 5000 becomes 4096.
    v.sheetColumns = std::max(static_cast<int>(std::min<std::uint32_t>(sheet.column, 4096)), 1);
    v.sheetRows = std::max(static_cast<int>(std::min<std::uint32_t>(sheet.row, 4096)), 1);
    v.viewFrame = 0;
    return loaded;
}

bool SaveNewFile(const std::string& name)
{
    Viewer& v = State();
    // Control characters are refused too. The cast to unsigned matters where char is signed: bytes
    // above 127, as in accented UTF-8 names, would otherwise be negative and count as below 0x20.
    const bool pathLike = name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
                          std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (pathLike) {
        v.saveNote = "Give the asset a file name of its own, without folders.";
        Log::Print("Error", Log::WARNING, "Art viewer: not saved: \"%s\" is not a plain file name.", name.c_str());
        return false;
    }
    if (FileExists(name)) {
        v.saveNote = "\"" + name + "\" exists already: use its \"Overwrite File\" button.";
        return false;
    }
    if (v.artAsset.Save(name) != Serialization::Result::OK) {
        v.saveNote = "Could not save \"" + name + "\".";
        Log::Print("Error", Log::WARNING, "Art viewer: could not save the sprite asset \"%s\".", name.c_str());
        return false;
    }
    v.saveNote.clear();
    return true;
}

std::uint32_t FrameCount(std::uint32_t start, std::uint32_t end)
{
    // Subtracting in 64 bits keeps the sign, which 32-bit unsigned values would lose by wrapping.
    // Frames 3 to 7 and 7 to 3 both give 4, and equal frames give 0.
    const std::int64_t d = static_cast<std::int64_t>(end) - static_cast<std::int64_t>(start);
    return static_cast<std::uint32_t>(d < 0 ? -d : d);
}

std::uint32_t LimitFrame(int typed, std::uint32_t frames)
{
    // An empty sheet is handled first, because frames - 1 would wrap to the largest unsigned
    // value.
    if (frames == 0) return 0;
    const auto frame = static_cast<std::uint32_t>(typed);
    return frame >= frames ? frames - 1 : frame;
}

// The lines are centred half a width outside the sprite, so their inner edges touch it without
// covering it. For a size of 512 and a width of 2, x is 256 + 1 = 257 and the line spans 256 to
// 258.
void SubmitOutline(glm::vec2 size, float width, const glm::vec3& colour)
{
    const float x = size.x * 0.5f + width * 0.5f;
    const float y = size.y * 0.5f + width * 0.5f;
    Renderer::SubmitLine({-x, -y}, {-x, y}, colour, width);
    Renderer::SubmitLine({-x, y}, {x, y}, colour, width);
    Renderer::SubmitLine({x, y}, {x, -y}, colour, width);
    Renderer::SubmitLine({x, -y}, {-x, -y}, colour, width);
}

void ShowEditor()
{
    Viewer& v = State();
    const Windows& w = v.windows;
    // The menu bar comes first, so a window ticked there already appears in this frame.
    ShowMenus();
    if (w.openFile) OpenFileWindow();
    if (w.saveFile) SaveFileWindow();
    if (w.setTexture) SetTextureWindow();
    if (w.spriteSize) SpriteSizeWindow();
    if (w.sheetDimensions) SheetDimensionsWindow();
    if (w.spriteData) SpriteDataWindow();
    if (w.newAnimation) NewAnimationWindow();
    if (w.viewAnimation) ViewAnimationWindow();
    if (w.playback) PlaybackWindow();
    if (w.aliasEditor) System::ResourceManager::ShowAliasEditor(&v.windows.aliasEditor);
}

} // namespace ArtViewer

namespace Game {

void GameStateArtViewer::OnEnter(Types::StateData)
{
    ArtViewer::Viewer& v = ArtViewer::State();
    v.outlineColor = glm::vec3(1.0f);
    v.displaySize = glm::vec2(512.0f, 512.0f);
    v.outlineWidth = 2.0f;
    v.sheetColumns = 1;
    v.sheetRows = 1;
    v.bDrawOutline = false;
    // Comes last because the new sprite is sized from the displaySize set above.
    ArtViewer::NewSprite();
}

void GameStateArtViewer::Update(Types::FiniteStateMachine*)
{
    // The editor is worked with the mouse, which the game otherwise hides (and "-a" keeps the
    // debug toggle that would show it switched off).
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_ShowCursor(SDL_QUERY) != SDL_ENABLE) SDL_ShowCursor(SDL_ENABLE);
    ArtViewer::ShowEditor();
    ArtViewer::Viewer& v = ArtViewer::State();
    // Tested only after the editor has run, since its menus and windows can delete or replace the
    // sprite or switch to spine mode.
    if (v.bSpineMode || !v.sprite) return;
    v.sprite->Update(Time::incrementDt);
    if (v.bDrawOutline) ArtViewer::SubmitOutline(v.sprite->size, v.outlineWidth, v.outlineColor);
}

Types::StateData GameStateArtViewer::OnExit()
{
    ArtViewer::Viewer& v = ArtViewer::State();
    v.pendingAnimation.reset();
    ArtViewer::ClearSprite();
    v.windows = ArtViewer::Windows();
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        // The cursor returns to what the engine's state machine asks for, and is hidden when there
        // is no state machine.
        const bool shown = Engine::stateMachine && Engine::stateMachine->cursorVisible;
        SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
    }
    return {};
}

} // namespace Game
