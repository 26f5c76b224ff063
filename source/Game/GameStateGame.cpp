/*
 * Runs a match on a level handed over in the state data. OnEnter takes the level and gives it a
 * fresh record; each Update steps the level, turns the brawlers' new deeds into points and then
 * draws a crown over a sole leader, so the crown follows this frame's score. OnExit stops the
 * level and returns the player count and the winner, with 0 for a tie. The screen owns both level
 * and record and deletes them.
 */
#include "Game/GameStateGame.h"

#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/Level.h"
#include "Game/MenuPages.h"
#include "ObjectComponent/Brawler.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Engine.h"
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/Log.h"
#include "System/ResourceManager.h"
#include "Utility/Registration.h"
#include "debug/DebugMenuRegistry.h"


#include <climits>

namespace Game {

using System::Graphics::GUI::GUIManager;

// Returns 0 when the best score is shared, and also raises stragglers to 25 points behind the
// best. Scores of 10, 40, 40 and 5 give leader 0 and become 15, 40, 40 and 15.
int MatchLeader(MatchRecord& record)
{
    int best = INT_MIN;
    int leader = 0;
    for (int p = 1; p <= 4; ++p) {
        if (record.score[p] > best) {
            best = record.score[p];
            leader = p;
        } else if (record.score[p] == best) {
            leader = 0;
        }
    }
    for (int p = 1; p <= 4; ++p)
        if (p != leader && record.score[p] < best - 25) record.score[p] = best - 25;
    return leader;
}

GameStateGame::GameStateGame()
{
    crown = System::Graphics::Sprite::Make(nullptr, System::ResourceManager::GetTexture("crown"), System::ResourceManager::GetMesh("regtangle"),
                                           glm::vec4(1.0f));
    crown->size = glm::vec2(64.0f, 64.0f);
    crown->layer = 3;
}

GameStateGame::~GameStateGame()
{
    delete level;
    level = nullptr;
    delete record;
    record = nullptr;
}

void GameStateGame::OnEnter(Types::StateData data)
{
    // The pointer form of any_cast yields null on a wrong or empty type instead of throwing.
    Level* const* handed = std::any_cast<Level*>(&data);
    if (!handed || !*handed) {
        Log::Print("GSM", Log::WARNING, "The match was entered without an arena; back to the level select.");
        Engine::RequestState(GAME_STATE_LEVEL_SELECT);
        return;
    }
    GUIManager::GetInstance().bIgnoreLeftRight = true;
    level = *handed;
    record = new MatchRecord();
    record->mode = MATCH_MODE_TIMED;
    record->timeLeft = MatchRecord::kMatchLength;
    // The record is attached before Start, so the level has it from the beginning.
    level->match = record;
    level->Start(true, false, true, true, true, true);
}

void GameStateGame::Update(Types::FiniteStateMachine*)
{
    if (!level || !record) return;
    level->Update();
    ScoreDeeds();
    CrownLeader(MatchLeader(*record));
}

void GameStateGame::ScoreDeeds()
{
    for (int p = 1; p <= 4; ++p) {
        const auto object = GameObjectManager::GetPlayer(p);
        const auto* brawler = object ? object->Get<ObjectComponent::Brawler>() : nullptr;
        if (!brawler) continue;
        MatchRecord::Seen& seen = record->scoreSeen[p];
        // The brawler's counters are running totals, so only the growth since the last look
        // scores: 7 hits with 5 seen adds 2. An ultimate adds 3.
        record->score[p] += brawler->directHits - seen.directHits;
        seen.directHits = brawler->directHits;
        record->score[p] += 3 * (brawler->ultimatesUsed - seen.ultimates);
        seen.ultimates = brawler->ultimatesUsed;
    }
}

void GameStateGame::CrownLeader(int leader)
{
    if (leader == 0 || !crown) return;
    const auto object = GameObjectManager::GetPlayer(leader);
    const auto* transform = object ? object->Transform() : nullptr;
    if (!transform) return;
    crown->offsetPos = glm::vec2(transform->Position.x, transform->Position.y + 80.0f);
    Renderer::SubmitSprite(*crown);
}

Types::StateData GameStateGame::OnExit()
{
    std::array<int, 2> result{static_cast<int>(GameObjectManager::playerList.size()), 0};
    DebugMenuRegistry::Unregister("TestingDesign");
    if (level) level->Stop();
    // The winner is read before the record is deleted below.
    const int winner = record ? MatchLeader(*record) : 0;
    ClearScreenGUI();
    delete level;
    level = nullptr;
    delete record;
    record = nullptr;
    result[1] = winner;
    return result;
}

} // namespace Game

BLASTOVAR_REGISTRATION
{
    rttr::registration::class_<Game::GameStateGame>("GameStateGame");
}
