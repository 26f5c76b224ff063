// What the level shows: the players' HUD panels and the clock, the announcer's countdown, the
// camera script and the parallax backdrop.
#include "Game/Level.h"

#include "Game/DesignerValues.h"
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/GameplayEffects.h"
#include "Game/PromptPlacement.h"
#include "ObjectComponent/Brawler.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Graphics/Font.h"
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/GUI/GUIWidgets.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/SpriteWrapper.h"
#include "System/Graphics/Text.h"
#include "System/ResourceManager.h"
#include "System/Time.h"

#include <cstdio>
#include <cstring>

namespace Game {

using namespace System::Graphics::GUI;
using ObjectComponent::Brawler;
using System::Graphics::FontManager;
using System::Graphics::Sprite;

namespace {

// Texts drawn smaller than their boxes' fonts: at full size the clock's 96-pixel digits run off the
// top of the screen, and "Respawn 1.6" wraps onto the panel above it.
constexpr float kClockTextScale = 0.7f;
constexpr float kRespawnTextScale = 0.5f;
// Where the respawn countdown stands on its panel, unless a meter or the screen's edge would cut it.
constexpr glm::vec2 kRespawnSpot{0.0f, -1.15f};

std::shared_ptr<System::Graphics::Font> FontOf(FontManager::FontId id) { return FontManager::GetInstance().Get(id); }

// Panel colour (the player's own) and anchor of each player number; any other number keeps white at
// the centre.
struct PanelLook {
    glm::vec4 colour;
    glm::vec2 anchor;
};
bool PanelLookOf(int player, PanelLook& look)
{
    static const glm::vec2 kAnchors[4] = {{-0.85f, 0.75f}, {0.8f, 0.75f}, {-0.85f, -0.678f}, {0.8f, -0.678f}};
    glm::vec3 colour;
    if (!IsPlayerNumber(player) || !PlayerColour(player, colour)) return false;
    look = {glm::vec4(colour, 1.0f), kAnchors[player - 1]};
    return true;
}

// A picture node on a named texture, drawn on the HUD's layer.
std::shared_ptr<GUIPicture> HUDPicture(const char* texture, glm::vec2 anchor, glm::vec2 relativeSize)
{
    auto node = std::make_shared<GUIPicture>(System::ResourceManager::GetTexture(texture));
    node->GetSprite()->layer = 4;
    node->GetSprite()->textureName = texture;
    node->anchor = anchor;
    node->relativeSize = relativeSize;
    return node;
}

// The ultimate meter: a copy of the sprite asset's sprite, so that it carries the asset's sheet.
std::shared_ptr<GUIPicture> UltimateMeter()
{
    const std::unique_ptr<Sprite> made = System::Graphics::SpriteWrapper::LoadSprite("SpriteData/ultimatemeter");
    made->layer = 4;
    auto node = std::make_shared<GUIPicture>(*made);
    node->GetSprite()->Angle = -kPi / 180.0f;
    node->relativeSize = {0.74f, 0.74f};
    node->anchor = {1.0f, -0.87f};
    return node;
}

// Moves a panel of the HUD root in from the screen's edge just as far as its pictures, and `more`
// besides, need to stand whole on the screen.
void KeepWholeOnScreen(GUINode& panel, const Box& more)
{
    const GUINode* root = panel.GetParent();
    if (!root || root->size.x <= 0.0f || root->size.y <= 0.0f) return;
    std::vector<Box> pictures;
    ShownBoxes(panel, pictures);
    Box all = more;
    for (const Box& picture : pictures) all = {glm::min(all.min, picture.min), glm::max(all.max, picture.max)};
    const Box screen = GUIScreen();
    glm::vec2 move(0.0f);
    for (int axis = 0; axis < 2; ++axis) {
        if (all.max[axis] > screen.max[axis]) move[axis] = screen.max[axis] - all.max[axis];
        else if (all.min[axis] < screen.min[axis]) move[axis] = screen.min[axis] - all.min[axis];
    }
    if (move == glm::vec2(0.0f)) return;
    panel.anchor += move * 2.0f / root->size;
    panel.UpdateLayout();
}

// Where a backdrop layer of each arena sits: parallax, render layer and z offset. "Korvex.tmx" has
// six layers, the last one in front of the arena and moving against the camera.
struct BackdropLook {
    float parallax;
    int renderLayer;
    float zOffset;
};
BackdropLook BackdropLookOf(bool korvex, int x)
{
    static const BackdropLook kHangar[7] = {{1.0f, 0, 0.0f},  {0.8f, 0, 1.0f},  {0.6f, 0, 2.0f}, {0.4f, 0, 3.0f},
                                            {0.25f, 0, 4.0f}, {0.15f, 0, 5.0f}, {0.0f, 0, 6.0f}};
    static const BackdropLook kKorvex[6] = {{1.0f, 0, 0.0f}, {0.8f, 0, 1.0f}, {0.6f, 0, 2.0f},
                                            {0.4f, 0, 3.0f}, {0.0f, 0, 4.0f}, {-0.2f, 3, 1.0f}};
    if (korvex) return x >= 0 && x < 6 ? kKorvex[x] : BackdropLook{0.0f, 0, static_cast<float>(x)};
    return x >= 0 && x < 7 ? kHangar[x] : BackdropLook{0.0f, 0, static_cast<float>(x)};
}

std::string FileNameOf(const std::string& path)
{
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

// ---- HUD ------------------------------------------------------------------------------------------

void Level::BuildPlayerHUD(const std::shared_ptr<GameObject>& brawler)
{
    if (!brawler) return;
    const int v = PlayerNumberOf(*brawler);

    auto panel = HUDPicture("healthbar", {0.0f, 0.0f}, {0.125f, 0.225f});
    panel->GetText()->alignment = 1;
    auto meter = UltimateMeter();
    auto frame = HUDPicture("ultimate container", {-0.04f, 0.02f}, {1.0f, 1.0f});
    frame->GetSprite()->zOffset = -1.0f;
    frame->GetSprite()->Angle = -kPi / 180.0f;
    auto prompt = HUDPicture("x button", {0.474f, -0.462f}, {0.464f, 0.464f});
    prompt->GetSprite()->zOffset = 1.0f;
    prompt->GetSprite()->Angle = kPi / 180.0f;
    prompt->GetSprite()->Color = glm::vec4(0.0f);

    PanelLook look;
    if (PanelLookOf(v, look)) {
        frame->GetSprite()->Color = look.colour;
        panel->GetSprite()->Color = look.colour;
        panel->anchor = look.anchor;
    }

    auto dial = std::make_shared<GUIDial_Widget>();
    dial->relativeSize = {0.889f, 0.889f};
    dial->anchor = {0.0f, -0.095f};
    auto label = std::make_shared<GUILabel>();
    label->GetSprite()->layer = 4;
    label->SetText("");
    label->GetText()->scale = glm::vec2(kRespawnTextScale);
    label->anchor = kRespawnSpot;

    frame->AddChild(prompt);
    meter->AddChild(frame);
    panel->AddChild(meter);
    panel->AddChild(dial);
    panel->AddChild(label);
    GUIManager::GetInstance().AddToHUD(panel);
    // The meter hangs half out of the panel's lower corner: at the table's anchors it runs past the
    // screen's right edge for the right-hand panels and past its foot for the lower ones. Such a
    // panel moves in, meter and all, as far as it must to show whole; the button prompt counts
    // though it is hidden now, for it shows once the meter is full.
    KeepWholeOnScreen(*panel, PictureBox(*prompt->GetSprite()));

    playerHUD.push_back({v, panel, meter, frame, prompt, dial, label});
}

const Level::PlayerHUD* Level::HUDOf(int player) const
{
    for (const PlayerHUD& hud : playerHUD)
        if (hud.player == player) return &hud;
    return nullptr;
}

void Level::UpdateHUD()
{
    const float threshold = designerValues.SuperPointThreshold;
    const std::vector<std::shared_ptr<GameObject>> players = GameObjectManager::playerList;
    // The HUD's pictures, which a countdown keeps clear of (its own meter among them).
    std::vector<Box> pictures;
    for (const PlayerHUD& hud : playerHUD)
        if (const auto panel = hud.panel.lock()) ShownBoxes(*panel, pictures);
    for (Box& picture : pictures) picture = picture.Grown(kPromptGap);
    for (const auto& object : players) {
        const Brawler* brawler = object ? object->Get<Brawler>() : nullptr;
        if (!brawler) continue;
        const int v = PlayerNumberOf(*object);
        const PlayerHUD* hud = HUDOf(v);
        if (!hud) continue;
        // Nodes the HUD tree let go of (the "GUI Debug" window's "Clear") are skipped.
        if (auto panel = hud->panel.lock()) {
            const auto text = panel->GetText();
            text->SetText(DamageText(brawler->damage));
            text->position = glm::vec2(panel->position.x, panel->position.y - 45.0f);
            text->scale = glm::vec2(0.6f, 0.5f);
            text->font = FontOf(FontManager::TTB_72);
        }
        if (auto dial = hud->dial.lock()) dial->angle = DialAngle(brawler->damage);
        const MeterLook meter = UltimateMeterLook(brawler->ultimateCharge, threshold);
        if (auto node = hud->meter.lock()) {
            Sprite& sprite = *node->GetSprite();
            sprite.spriteSheet.frame = meter.frame;
            sprite.spriteSheet.UpdateUV();
        }
        if (auto prompt = hud->prompt.lock()) prompt->GetSprite()->Color = meter.full ? glm::vec4(1.0f) : glm::vec4(0.0f);
        if (auto label = hud->respawnLabel.lock()) {
            const float timer = IsPlayerNumber(v) ? respawnTimer[v] : -1.0f;
            label->SetText(RespawnText(respawnDelay, timer));
            PlaceCaption(*label, kRespawnSpot, pictures);
        }
    }
    if (match && match->mode == MATCH_MODE_TIMED && timerLabel) {
        char clock[32];
        std::snprintf(clock, sizeof clock, "%.0f", static_cast<double>(match->timeLeft));
        timerLabel->SetText(clock);
        timerLabel->GetText()->font = FontOf(FontManager::TTB_96);
    timerLabel->GetText()->scale = glm::vec2(kClockTextScale);
    }
}

void Level::CreateTimerLabel()
{
    if (!GameObjectManager::playerList.empty() || timerLabel) return;
    timerLabel = std::make_shared<GUILabel>();
    timerLabel->GetText()->alignment = 1;
    timerLabel->GetText()->font = FontOf(FontManager::TTB_96);
    timerLabel->SetText("");
    timerLabel->anchor = {0.0f, 0.85f};
    timerLabel->relativeSize = {0.5f, 1.0f};
    GUIManager::GetInstance().AddToHUD(timerLabel);
}

// ---- Get Ready and the announcer ----------------------------------------------------------------

void Level::ShowGetReady()
{
    if (getReadyLabel) GUIManager::GetInstance().RemoveFromHUD(getReadyLabel);
    getReadyLabel = std::make_shared<GUILabel>();
    getReadyLabel->SetText("Get Ready");
    getReadyLabel->relativeSize = {0.8f, 0.6f};
    GUIManager::GetInstance().AddToHUD(getReadyLabel);
    getReadyTimer = 3.0f;
    getReadyWaited = 0.0f;
    getReadyHold.Hold(); // the brawlers take no controls until "Battle!"
}

void Level::StartBattle()
{
    getReadyTimer = 0.0f;
    if (getReadyLabel) GUIManager::GetInstance().RemoveFromHUD(getReadyLabel);
    // The countdown lets go of its hold only: a voice line that ends late, under the pause menu or a
    // lost pad's prompt, wakes nobody.
    getReadyHold.Release();
}

FMOD_RESULT Level::OnAnnouncerCallback(FMOD_STUDIO_EVENT_CALLBACK_TYPE type, FMOD::Studio::EventInstance* event, void* parameters)
{
    void* data = nullptr;
    if (!event || event->getUserData(&data) != FMOD_OK || !data) return FMOD_OK;
    auto* level = static_cast<Level*>(data);
    if (type == FMOD_STUDIO_EVENT_CALLBACK_STOPPED) {
        level->StartBattle();
    } else if (type == FMOD_STUDIO_EVENT_CALLBACK_TIMELINE_MARKER && parameters && level->getReadyLabel) {
        const char* name = static_cast<const FMOD_STUDIO_TIMELINE_MARKER_PROPERTIES*>(parameters)->name;
        struct Marker {
            const char* name;
            const char* text;
        };
        static const Marker kMarkers[] = {{"1", "1"}, {"2", "2"}, {"3", "3"}, {"Battle", "Battle!"}, {"Battle_Starts", "Get Ready"}};
        for (const Marker& m : kMarkers)
            if (name && std::strcmp(name, m.name) == 0) level->getReadyLabel->SetText(m.text);
    }
    return FMOD_OK;
}

// ---- camera ---------------------------------------------------------------------------------------

std::vector<glm::vec2> Level::FramedBrawlers() const
{
    std::vector<glm::vec2> framed;
    const glm::vec2 low = boundsCentre - boundsSize * 0.5f, high = boundsCentre + boundsSize * 0.5f;
    const std::vector<std::shared_ptr<GameObject>> players = GameObjectManager::playerList;
    for (const auto& object : players) {
        const Brawler* brawler = object ? object->Get<Brawler>() : nullptr;
        const auto* transform = object ? object->Transform() : nullptr;
        if (!brawler || !transform || brawler->CurrentStateId() == ObjectComponent::BRAWLER_DEAD) continue;
        const glm::vec2 p(transform->Position);
        if (p.x < low.x || p.x > high.x || p.y < low.y || p.y > high.y) continue; // NaN is outside too
        framed.push_back(p);
    }
    return framed;
}

void Level::UpdateCamera()
{
    Camera* camera = Renderer::camera;
    if (!camera) return;
    if (designerValues.bCameraScript && bCameraFollow) {
        CameraInput in;
        in.position = camera->position;
        in.zoom = camera->zoom;
        in.anchor = cameraAnchor;
        in.brawlers = FramedBrawlers();
        in.dt = Time::GameDt();
        const CameraOutput out = StepCamera(in, designerValues);
        camera->position = out.position;
        camera->zoom = out.zoom;
        Renderer::UpdateProjection();
        if (out.corrected) Renderer::SubmitLine(out.lineFrom, out.lineTo, glm::vec3(0.8f, 0.2f, 0.0f), 1.0f);
        camera->UpdateView();
        if (designerValues.bCameraDebugDrawing) CameraDebugShapes(out);
    } else {
        camera->UpdateView();
    }
    UpdateBackgrounds();
}

void Level::CameraDebugShapes(const CameraOutput& frame)
{
    const glm::vec2 centre = 2.0f * Renderer::camera->position;
    const glm::vec2 players = (frame.playersMin + frame.playersMax) * 0.5f;
    const glm::vec2 spread = frame.framed ? frame.playersMax - frame.playersMin : glm::vec2(0.0f);
    const DebugShape shapes[] = {
        {cameraAnchor, {10.0f, 10.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, 0.0f, DEBUG_SHAPE_BOX},
        {centre, {10.0f, 10.0f}, {0.0f, 1.0f, 1.0f, 1.0f}, 0.0f, DEBUG_SHAPE_BOX},
        {boundsCentre, boundsSize, {1.0f, 0.5f, 0.0f, 1.0f}, 0.0f, DEBUG_SHAPE_OUTLINE},
        {frame.framedCentre, frame.framedSize, {1.0f, 1.0f, 0.0f, 1.0f}, 0.0f, DEBUG_SHAPE_OUTLINE},
        {frame.framed ? players : centre, spread, {0.0f, 0.0f, 1.0f, 1.0f}, 0.0f, DEBUG_SHAPE_OUTLINE},
    };
    for (const DebugShape& shape : shapes) Renderer::debugShapeList.push_back(shape);
}

// ---- backdrop -------------------------------------------------------------------------------------

void Level::SetupBackgrounds()
{
    // A second set-up replaces this level's layers: the old ones would show pictures about to go.
    for (const Backdrop::BackgroundRecord& record : backgrounds)
        for (const auto& object : GameObjectManager::objectList)
            if (object && object->ID == record.objectID) object->destroyFlag = true;
    backgrounds.clear();

    const bool korvex = FileNameOf(mapPath) == "Korvex.tmx";
    Backdrop::LoadTextures(korvex ? "BG_KorvexMap_Background_Layer0" : "BG_HangarMap_Layer_0", korvex ? 6 : 7);
    const auto layers = Backdrop::MakeLayers([korvex](int x) {
        const BackdropLook look = BackdropLookOf(korvex, x);
        Backdrop::LayerPlacement at;
        const float s = korvex ? 0.75f + 0.05f * static_cast<float>(x) : 0.9f + 0.1f * static_cast<float>(x);
        at.scale = glm::vec2(s, s);
        at.renderLayer = look.renderLayer;
        at.zOffset = look.zOffset;
        return at;
    });
    for (std::size_t x = 0; x < layers.size(); ++x)
        backgrounds.push_back({layers[x]->ID, BackdropLookOf(korvex, static_cast<int>(x)).parallax});
}

void Level::UpdateBackgrounds()
{
    if (Renderer::camera) Backdrop::Update(backgrounds, Renderer::camera->position);
}

} // namespace Game
