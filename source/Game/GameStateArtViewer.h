#pragma once
#include "Game/GameState.h"
#include "System/Graphics/SpriteWrapper.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace System::Graphics {
class AnimationSprite;
class Sprite;
} // namespace System::Graphics

namespace Game {

// The sprite-asset editor ("-a"): one sprite in the middle of the screen, animated and optionally
// outlined, with a menu bar of windows that pick its texture, size and sheet, build animations and
// load and save the asset in SpriteData.
class GameStateArtViewer : public GameState {
public:
    void OnEnter(Types::StateData data) override;
    void Update(Types::FiniteStateMachine* machine) override;
    Types::StateData OnExit() override;
};

} // namespace Game

namespace ArtViewer {

// The windows of the menu bar, each open while its flag is set.
struct Windows {
    bool openFile = false;
    bool saveFile = false;
    bool setTexture = false;
    bool spriteSize = false;
    bool spriteData = false;
    bool sheetDimensions = false;
    bool newAnimation = false;
    bool viewAnimation = false;
    bool playback = false;
    bool aliasEditor = false;
};

// Everything the viewer edits. One per program: the state object itself holds nothing.
struct Viewer {
    System::Graphics::SpriteWrapper artAsset;           // its sprite is `sprite` below
    std::unique_ptr<System::Graphics::Sprite> sprite;   // null in spine mode
    std::unique_ptr<System::Graphics::AnimationSprite> pendingAnimation;
    glm::vec2 displaySize{512.0f, 512.0f};
    int sheetColumns = 1;
    int sheetRows = 1;
    int viewFrame = 0;
    bool bDrawOutline = false;
    float outlineWidth = 2.0f;
    glm::vec3 outlineColor{1.0f, 1.0f, 1.0f};
    bool bSpineMode = false;
    // "New Animation" inputs.
    std::uint32_t startFrame = 0;
    std::uint32_t endFrame = 1;
    float animationSpeed = 1.0f;
    int loopCount = -1;
    std::array<char, 100> animationName{};
    std::array<char, 100> saveName{};
    std::string saveNote; // why the last "Save New File" did not save; empty after a save
    Windows windows;
};

Viewer& State();

// A blank sprite: "notexture" on "regtangle" at displaySize, with an animator; spine mode off.
// The asset starts clean with it: texture "notexture", one column, one row, frame 0, and no
// animation half built ("New Animation" back at frames 0 to 1).
void NewSprite();
// "New Spine Asset": no sprite, spine mode on, and the asset as clean as after NewSprite.
void NewSpineAsset();
// Deletes the sprite and forgets the asset's animations.
void ClearSprite();
// The menu bar and the open windows, once a frame.
void ShowEditor();

// Replaces the asset with the named file of SpriteData; false when it could not be read (the
// sprite is then built from what the asset held before, on "notexture" where that is missing).
bool OpenFile(const std::string& fileName);
// "Save New File": a plain file name (no folder, not empty) that no file of SpriteData has yet.
// False, with the reason in saveNote and the log, when refused or when the save failed.
bool SaveNewFile(const std::string& name);

// The frames of a run from `start` to `end`, either way round.
std::uint32_t FrameCount(std::uint32_t start, std::uint32_t end);
// A typed frame kept inside a sheet of `frames` cells: taken as unsigned, so below 0 is the last.
std::uint32_t LimitFrame(int typed, std::uint32_t frames);
// The four outline edges around a sprite of `size` centred on the origin.
void SubmitOutline(glm::vec2 size, float width, const glm::vec3& colour);

} // namespace ArtViewer
