#pragma once
#include <glm/vec2.hpp>

#include <array>
#include <string>
#include <vector>

// The level's arithmetic, kept apart from the objects and the GUI it is applied to, so that each rule
// can be walked through in a table: the clock's cues, the knock-out sides, the HUD's numbers and the
// camera's framing.
namespace Game {

class DesignerValues;

constexpr float kPi = 3.14159265358979f;

enum MatchMode : int { MATCH_MODE_NONE = 0, MATCH_MODE_LIVES = 1, MATCH_MODE_TIMED = 2 };

// The match's score board, owned by the match state; the level reads and writes it. Every table is
// indexed by player number 1 to 4; entry 0 is unused.
struct MatchRecord {
    static constexpr float kMatchLength = 180.0f;

    struct Seen {
        int directHits = 0; // direct hits already scored
        int ultimates = 0;  // ultimates already scored
    };

    float timeLeft = kMatchLength;
    std::array<int, 5> lives{}; // kept with the record; no mode counts lives yet
    std::array<int, 5> score{};
    std::array<Seen, 5> scoreSeen{};
    int mode = MATCH_MODE_TIMED;
};

// True for 1 to 4, the player numbers the tables above hold.
inline bool IsPlayerNumber(int v) { return v >= 1 && v <= 4; }

// The match clock's cue for `timeLeft`: 1 at the start (t >= 180), 2 to 5 around two minutes, one
// minute, 30 s and 20 s, and 6 to 15 for each of the last ten seconds; between them the cue stays
// `current`. Every bound is strict, so the tick sounds once per cue.
int TimerCue(float timeLeft, int current);

// The edge of the bounds a position has left: 1 left, 2 top, 3 right, 4 bottom, tested in that
// order; 0 inside (the edges count as inside). A NaN coordinate counts as left.
int OutOfBoundsSide(glm::vec2 position, glm::vec2 centre, glm::vec2 size);

// The death flash of a side: the sprite's angle and where the effect's centre goes relative to the
// brawler, so that the burst fans back into the arena.
struct DeathFlash {
    float angle = 0.0f;
    glm::vec2 offset{0.0f, 0.0f};
};
DeathFlash DeathFlashFor(int side);

// The HUD's numbers.
// The damage meter as three digits: 7.4 reads "007", 400 "400".
std::string DamageText(float damage);
// The dial's angle in degrees: 90 at no damage, -90 at the meter's maximum of 400.
float DialAngle(float damage);
// The ultimate meter's sheet cell (0 to 3) and whether the charge is full. A threshold of 0 or less
// counts as always full, so an edited threshold cannot divide by zero.
struct MeterLook {
    unsigned frame = 0;
    bool full = false;
};
MeterLook UltimateMeterLook(float charge, float threshold);
// "Respawn 1.6" while a knocked-out player waits (timer >= 0), "" otherwise.
std::string RespawnText(float respawnDelay, float timer);

// One frame of the camera script. Positions are world units; the camera position is in camera
// space (the world point at the screen's centre is twice it).
struct CameraInput {
    glm::vec2 position{0.0f, 0.0f};
    float zoom = 1.0f;
    glm::vec2 anchor{0.0f, 0.0f};
    std::vector<glm::vec2> brawlers; // living brawlers inside the bounds
    float dt = 0.0f;
};
struct CameraOutput {
    glm::vec2 position{0.0f, 0.0f};
    float zoom = 1.0f;
    bool framed = false;   // some brawler was counted
    bool corrected = false; // the edge correction moved the camera
    glm::vec2 lineFrom{0.0f, 0.0f}, lineTo{0.0f, 0.0f}; // the correction's debug line
    glm::vec2 playersMin{0.0f, 0.0f}, playersMax{0.0f, 0.0f};
    glm::vec2 framedCentre{0.0f, 0.0f}, framedSize{0.0f, 0.0f}; // the area the framing aimed at
};
// Half the framed height and width at a zoom: the screen's half size less the padding. Never below
// one world unit, whatever the padding or zoom, since the framing divides by them.
glm::vec2 FramedHalfSize(float zoom, glm::vec2 padding);
CameraOutput StepCamera(const CameraInput& in, const DesignerValues& values);

} // namespace Game
