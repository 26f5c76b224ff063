#pragma once
// A gameplay test bench: the pack's textures, skeleton and tuning, the game's archetypes, a quiet
// audio engine (or, for a test that listens, the pack's banks with a record of what is played), and
// frames run as the engine runs them (dispatch, fixed steps, object updates). The particle requests
// gameplay sends are collected instead of becoming effects.
#include "Game/Archetypes.h"
#include "Game/CollisionEngine.h"
#include "Game/DesignerValues.h"
#include "Game/FightHolds.h"
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/GameplayEffects.h"
#include "Game/PhysicsManager.h"
#include "Middleware/Audio/AudioFixtures.h"
#include "ObjectComponent/Brawler.h"
#include "ObjectComponent/Collider.h"
#include "ObjectComponent/HomingBullet.h"
#include "ObjectComponent/Mine.h"
#include "ObjectComponent/Physics.h"
#include "ObjectComponent/Pickup.h"
#include "ObjectComponent/Rocket.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Audio/AudioEngine.h"
#include "System/FileSystem.h"
#include "System/Graphics/GraphicsTestSupport.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/InputManager.h"
#include "System/MessageQueue.h"
#include "System/Random.h"
#include "System/ResourceManager.h"
#include "System/Time.h"
#include "support/GLTestContext.h"
#include "support/HeardEvents.h"
#include "support/ObjectTestSupport.h"
#include "support/Screenshot.h"

#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class GameplayScene : public GLTest {
protected:
    static constexpr float kStep = 1.0f / 60.0f;

    static std::string PackRoot() { return std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/"; }

    void SetUp() override
    {
        GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        savedFileSystem = System::FileSystem::instance;
        auto fs = std::make_shared<System::FileSystem>();
        fs->basePath = "./";
        fs->resourcePath = PackRoot();
        System::FileSystem::instance = fs;

        MessageQueue::GetInstance()->ResetForTests();
        System::ResourceManager::Init();
        System::ResourceManager::LoadTextureAliases();
        Renderer::Init();
        TestSupport::ResetObjectManager();
        Game::CreateArchetypes();
        audio = std::make_unique<System::Audio::AudioEngine>(quietRoot.path, FMOD_INIT_MIX_ON_DEMAND);
        Game::UseGameplayAudio(audio.get());

        Game::designerValues = Game::DesignerValues();
        ASSERT_EQ(Game::designerValues.Load(PackRoot() + Game::DesignerValues::kFile), System::Serialization::OK);
        Game::PhysicsManager::Instance().ReloadGravity();
        Random::Seed(7);
        Time::dt = kStep;
        Time::incrementDt = kStep;
        Time::uptime = 100.0;
        Time::averageDt = kStep;
        MessageQueue::GetInstance()->Register(MESSAGE_SPAWN_PARTICLE, "Test", [this](std::shared_ptr<System::Message> m) {
            if (auto p = std::dynamic_pointer_cast<System::MessageType_ParticleMessage>(m)) particles.push_back(*p);
        });
        ready = true;
    }

    void TearDown() override
    {
        if (!ready) return;
        holders.clear();
        TestSupport::ResetObjectManager();
        Game::UseGameplayAudio(nullptr);
        heard.reset();
        audio.reset();
        Renderer::ClearLists();
        Renderer::camera->zoom = 1.0f;
        Renderer::camera->position = glm::vec2(0.0f);
        Renderer::camera->UpdateView();
        Renderer::UpdateProjection();
        Renderer::Shutdown();
        System::ResourceManager::Shutdown();
        System::ResourceManager::instance.aliasList.clear();
        System::ResourceManager::instance.spineFiles.clear();
        // The queue first: the input manager registers its handlers again, and a later test that
        // runs the engine's frame needs them (the engine does not make the manager anew).
        MessageQueue::GetInstance()->ResetForTests();
        System::InputManager::GetInstance()->ResetForTests();
        Game::designerValues = Game::DesignerValues();
        Game::PhysicsManager::Instance().ReloadGravity();
        System::FileSystem::instance = savedFileSystem;
    }

    // A static floor or wall tile.
    std::shared_ptr<Game::GameObject> Box(glm::vec2 centre, glm::vec2 size)
    {
        auto box = std::make_shared<Game::GameObject>("Floor");
        box->Transform()->Position = glm::vec3(centre, 0.0f);
        auto look = System::Graphics::Sprite::Make(box, System::ResourceManager::GetTexture("white"),
                                                   System::ResourceManager::GetMesh("regtangle"), glm::vec4(0.35f, 0.35f, 0.4f, 1.0f));
        look->size = size;
        look->layer = 1;
        box->AddComponent(look);
        box->AddComponent(std::make_shared<ObjectComponent::Physics>(box, true, 1.0f, false, 0.0f, 0.0f));
        box->AddComponent(std::make_shared<ObjectComponent::BoxCollider>(box, glm::vec2(0.0f), size, Game::CollisionGroup_Floor));
        GameObjectManager::AddObject(box);
        return box;
    }

    std::shared_ptr<Game::GameObject> SpawnBrawler(int player, glm::vec2 at, int ultimate = 1)
    {
        return GameObjectManager::CreateFromArchetype("Brawler", at, player, ultimate);
    }

    // A brawler that hangs where it is put: no gravity pulls it.
    std::shared_ptr<Game::GameObject> Floating(int player, glm::vec2 at, int ultimate = 1)
    {
        auto object = SpawnBrawler(player, at, ultimate);
        object->Get<ObjectComponent::Physics>()->AffectedByGravity = false;
        return object;
    }

    static ObjectComponent::Brawler& BrawlerOf(const std::shared_ptr<Game::GameObject>& object)
    {
        return *object->Get<ObjectComponent::Brawler>();
    }
    static ObjectComponent::Physics& PhysicsOf(const std::shared_ptr<Game::GameObject>& object)
    {
        return *object->Get<ObjectComponent::Physics>();
    }

    // In place of the quiet engine, one on the pack's own bank files that plays through SDL's own
    // driver (the dummy one under the test runner), and a record of what gameplay asks of it from
    // here on, each call stamped with the number of the frame it came in. Only the banks named are
    // loaded: decoding the music and voice clips is most of an engine's start.
    void HearThePack(std::initializer_list<const char*> banks)
    {
        namespace fs = std::filesystem;
        Game::UseGameplayAudio(nullptr);
        heard.reset();
        audio.reset();
        // A root of links, never copies: the engine reads the pack's own files.
        hearingRoot = std::make_unique<AudioFixtures::TempRoot>();
        const fs::path root(hearingRoot->path);
        fs::create_directories(root / "Banks");
        fs::create_directory_symlink(fs::path(PackRoot()) / "Audio", root / "Audio");
        for (const char* bank : banks) fs::create_symlink(fs::path(PackRoot()) / "Banks" / bank, root / "Banks" / bank);
        audio = std::make_unique<System::Audio::AudioEngine>(hearingRoot->path);
        Game::UseGameplayAudio(audio.get());
        heard = std::make_unique<TestSupport::HeardEvents>(*audio);
        heard->At(framesRun);
    }

    // One engine frame: the dispatch, `steps` fixed steps, then the objects' update.
    void Frame(int steps = 1)
    {
        ++framesRun;
        if (heard) heard->At(framesRun);
        Time::uptime += kStep;
        MessageQueue::GetInstance()->Dispatch();
        for (int i = 0; i < steps; ++i) CollisionEngine::FixedStep();
        GameObjectManager::Update(kStep);
        if (!keepDrawLists) Renderer::ClearLists();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) Frame();
    }

    // A hold on the fight as its owner puts it (the pause menu, the room's pop-up, the countdown,
    // the podium), or the input manager's wait for a lost pad; the record tells the brawlers at the
    // next frame's dispatch. Whatever the test still holds is let go when it ends.
    void HoldFight(Game::FightHold kind, bool hold = true)
    {
        if (kind == Game::FightHold::LostPad) {
            System::InputManager::GetInstance()->bReconnectPending = hold;
            Game::FightHoldsChanged();
            return;
        }
        auto& holder = holders[static_cast<int>(kind)];
        if (!holder) holder = std::make_unique<Game::FightHolder>(kind);
        holder->Set(hold);
    }
    void ReleaseFight(Game::FightHold kind) { HoldFight(kind, false); }

    // Every projectile and orb in play, in the object list's order: what it is, where, and how old
    // (a mine's age is its blink clock).
    struct InPlay {
        std::string name;
        glm::vec2 position;
        float age;
        bool operator==(const InPlay& o) const { return name == o.name && position == o.position && age == o.age; }
    };
    static std::vector<InPlay> ProjectilesAndOrbs()
    {
        std::vector<InPlay> found;
        for (const auto& object : GameObjectManager::objectList) {
            if (!object || object->destroyFlag) continue;
            const glm::vec2 at(object->Transform()->Position);
            if (const auto* rocket = object->Get<ObjectComponent::Rocket>()) found.push_back({object->name, at, rocket->timer});
            if (const auto* homing = object->Get<ObjectComponent::HomingBullet>()) found.push_back({object->name, at, homing->flightTime});
            if (const auto* mine = object->Get<ObjectComponent::Mine>()) found.push_back({object->name, at, mine->blinkTimer});
            if (const auto* orb = object->Get<ObjectComponent::Pickup>()) found.push_back({object->name, at, orb->timer});
        }
        return found;
    }

    // A game action of player number `player` (slot player - 1), handled at the next frame.
    static void Action(int id, int player, float value = 1.0f)
    {
        MessageQueue::GetInstance()->Send(id, std::make_shared<System::MessageType_GameActionMessage>(player - 1, value));
    }

    std::size_t CountParticles(int index) const
    {
        std::size_t n = 0;
        for (const auto& p : particles) n += p.particleIndex == index;
        return n;
    }
    std::size_t CountObjects(const std::string& name) const
    {
        std::size_t n = 0;
        for (const auto& object : GameObjectManager::objectList) n += object && !object->destroyFlag && object->name == name;
        return n;
    }

    // The next frame drawn into `target`, the camera looking at `centre` with `zoom`; the picture is
    // written for looking at when BLASTOVAR_SHOT_DIR is set.
    std::vector<std::uint8_t> Picture(TestSupport::SceneTarget& target, glm::vec2 centre, float zoom, const std::string& name)
    {
        Renderer::camera->zoom = zoom;
        Renderer::camera->position = centre * 0.5f; // the screen's centre is twice the camera position
        Renderer::camera->UpdateView();
        Renderer::UpdateProjection();
        Renderer::ClearLists();
        keepDrawLists = true;
        Frame();
        keepDrawLists = false;
        target.Bind();
        target.Clear();
        Renderer::Draw();
        std::vector<std::uint8_t> pixels = target.Read();
        TestSupport::SaveShotIfAsked(target, pixels, name);
        return pixels;
    }

    AudioFixtures::TempRoot quietRoot; // no banks: every sound is silently skipped
    std::unique_ptr<AudioFixtures::TempRoot> hearingRoot; // the pack's banks a listening test chose
    std::unique_ptr<System::Audio::AudioEngine> audio;
    std::unique_ptr<TestSupport::HeardEvents> heard; // set by HearThePack
    int framesRun = 0;                               // the frame numbers the record is stamped with
    std::shared_ptr<System::FileSystem> savedFileSystem;
    std::vector<System::MessageType_ParticleMessage> particles;
    bool keepDrawLists = false;
    bool ready = false;
    std::map<int, std::unique_ptr<Game::FightHolder>> holders; // by kind
};
