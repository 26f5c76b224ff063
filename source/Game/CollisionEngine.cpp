/*
 * Turns the objects of a fixed step into touches and their consequences. DetectCollisions gathers
 * each object's collider, physics and transform into an entry, picks pairs by a double loop or
 * through the grid, and hands them to TestPair, which looks up the response, checks the overlap
 * and lets Respond snap, bounce or push. A snap changes the position at once, so later pairs see
 * it and the index order of the tests shapes the result. Hits are named started or persisted by
 * comparison with the events StepReset set aside, so StepReset has to run before detection.
 */
#include "Game/CollisionEngine.h"

#include "Game/DesignerValues.h"
#include "Game/FightHolds.h"
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "ObjectComponent/Physics.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Time.h"
#include "debug/DebugMenuRegistry.h"

#include <glm/geometric.hpp>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <typeinfo>
#include <unordered_set>

namespace Game {

// A value outside the three kinds gives an empty string, not null, so the result can be printed
// without a check.
const char* CollisionEventKindName(CollisionEventKind kind)
{
    switch (kind) {
    case CollisionStarted: return "Collision Started";
    case CollisionPersisted: return "Collision Persisted";
    case CollisionEnded: return "Collision Ended";
    }
    return "";
}

} // namespace Game

namespace CollisionEngine {

using Game::CollisionResponse;
using ObjectComponent::BoxCollider;
using ObjectComponent::CircleCollider;
using ObjectComponent::Collider;
using ObjectComponent::ColliderType;
using ObjectComponent::Physics;
using ObjectComponent::TransformComponent;

namespace {

// The constructor registers the window under this path and the destructor unregisters it by the
// same one, so both must keep using this constant.
constexpr const char* kWindowPath = "Debug/Collision Engine";

// Rows: the group of the collider being tested; columns: the group it is tested against.
constexpr int kResponses[Game::kCollisionGroups][Game::kCollisionGroups] = {
    {5, 0, 5, 5, 1, 5, 0, 0, 0, 4}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {5, 0, 2, 0, 1, 5, 1, 1, 1, 4}, {5, 0, 0, 0, 3, 3, 1, 0, 0, 4},
    {1, 0, 1, 3, 1, 1, 0, 1, 0, 1}, {5, 0, 5, 3, 1, 0, 0, 3, 3, 4}, {0, 0, 1, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 1, 3, 0, 0, 0, 0},
    {0, 0, 1, 0, 0, 3, 0, 0, 0, 0}, {4, 0, 4, 4, 1, 4, 0, 0, 0, 4},
};

enum class Shape { None, Box, Circle, Point };

// A collider with the components its tests read, looked up once.
struct Body {
    // The pointers are borrowed and the half size is copied when the body is made. The position is
    // read through the transform on each call of Centre, so a body sees moves made after it was
    // built.
    Game::GameObject* object = nullptr;
    Collider* collider = nullptr;
    Physics* physics = nullptr;
    TransformComponent* transform = nullptr;
    Shape shape = Shape::None;
    glm::vec2 half{0.0f, 0.0f}; // box half size; (radius, radius) for a circle

    // Needs a transform and a collider. Overlap and Grid::InGrid check the transform before
    // anything asks for a centre.
    glm::vec2 Centre() const { return glm::vec2(transform->Position.x, transform->Position.y) + collider->Offset; }
    // No physics component counts as static, so a body that is not static has a physics pointer
    // that can be followed. Respond relies on this before it adds forces.
    bool IsStatic() const { return !physics || physics->StaticState; }
};

// The collider as its exact class, without a search when it is exactly that class.
template <class T>
const T* As(const Collider& c)
{
    // Comparing the addresses of the type records is a cheap first try. If they differ,
    // dynamic_cast still finds a derived class, or the same class described by a second record.
    if (&typeid(c) == &typeid(T)) return static_cast<const T*>(&c);
    return dynamic_cast<const T*>(&c);
}

// Goes by the collider's type tag and then confirms the class. A box tag on another class gives
// None, which hits nothing, while a circle tag on another class gives a circle of radius 0. A
// BoxSize of 40 by 20 yields the half size (20, 10).
Shape ShapeOf(const Collider& c, glm::vec2& half)
{
    switch (c.colliderType) {
    case ColliderType::Box:
        if (const auto* box = As<BoxCollider>(c)) {
            half = box->BoxSize * 0.5f;
            return Shape::Box;
        }
        return Shape::None;
    case ColliderType::Circle:
        if (const auto* circle = As<CircleCollider>(c)) {
            half = glm::vec2(circle->CircleRadius);
            return Shape::Circle;
        }
        half = glm::vec2(0.0f);
        return Shape::Circle;
    case ColliderType::Point: half = glm::vec2(0.0f); return Shape::Point;
    default: return Shape::None;
    }
}

Body MakeBody(Game::GameObject* object, Collider* collider)
{
    Body b;
    b.object = object;
    b.collider = collider;
    // Without an object the transform stays null, and Overlap then reports a miss.
    if (object) {
        b.physics = object->Get<Physics>();
        b.transform = object->Transform();
    }
    if (collider) b.shape = ShapeOf(*collider, b.half);
    return b;
}

bool Overlap(const Body& A, const Body& B)
{
    if (!A.transform || !B.transform || A.shape == Shape::None || B.shape == Shape::None) return false;
    const glm::vec2 a = A.Centre();
    const glm::vec2 b = B.Centre();
    // The tests ask for a gap and negate the answer, so a NaN coordinate counts as touching.
    // Rewriting them as plain <= comparisons would change that, and would no longer match the
    // grid, which offers shapes without finite bounds to every query.
    if (A.shape == Shape::Box && B.shape == Shape::Box) {
        // Touching edges count.
        return !(a.x - A.half.x > b.x + B.half.x) && !(b.x - B.half.x > a.x + A.half.x) && !(b.y - B.half.y > a.y + A.half.y) &&
               !(a.y - A.half.y > b.y + B.half.y);
    }
    if (A.shape == Shape::Box || B.shape == Shape::Box) return false;
    if (A.shape == Shape::Point && B.shape == Shape::Point) return false;
    const float rA = A.shape == Shape::Point ? 0.0f : A.half.x;
    const float rB = B.shape == Shape::Point ? 0.0f : B.half.x;
    // Touching counts here too: radii 3 and 5 hit at a distance of exactly 8.
    return glm::length(a - b) <= rA + rB;
}

// A distance measured in half sizes. A box of no extent has every other centre infinitely far on
// that axis, and a centre on it is at zero, so no division by zero reaches the side rule.
float Ratio(float distance, float half)
{
    if (distance == 0.0f) return 0.0f;
    if (half == 0.0f) return INFINITY;
    return distance / half;
}

enum class Side { None, Top, Bottom, Right, Left };

// Finds the side of B that A's centre lies on, with the normal pointing from B towards A. Offsets
// are scaled by B's half size, so a wide floor is not mistaken for a wall: with A at (30, 25), B
// at the origin and half size (40, 20), the ratios are 0.75 and 1.25, which gives Top.
Side SideOf(glm::vec2 pA, glm::vec2 pB, glm::vec2 hB, glm::vec2& normal)
{
    const float rx = Ratio(std::fabs(pA.x - pB.x), hB.x);
    const float ry = Ratio(std::fabs(pA.y - pB.y), hB.y);
    // The comparison is strict, so a centre exactly on B's diagonal goes to Left or Right.
    if (ry > std::max(rx, 0.0f)) {
        const bool top = pB.y <= pA.y;
        normal = top ? glm::vec2(0, 1) : glm::vec2(0, -1);
        return top ? Side::Top : Side::Bottom;
    }
    if (rx > 0.0f) {
        const bool right = pB.x <= pA.x;
        normal = right ? glm::vec2(1, 0) : glm::vec2(-1, 0);
        return right ? Side::Right : Side::Left;
    }
    // Both ratios are zero, so the centres coincide. The caller still gets a unit normal, but Snap
    // leaves A where it is.
    normal = glm::vec2(1, 0);
    return Side::None;
}

// Puts A flush against the given side of B and leaves the other axis alone. For Top with B at y 0
// and half heights 20 and 10, A's centre goes to y 30; with a collider offset of 5 its position
// becomes 25.
void Snap(const Body& A, Side side, glm::vec2 pA, glm::vec2 pB, glm::vec2 hA, glm::vec2 hB)
{
    glm::vec2 centre = pA;
    switch (side) {
    case Side::Right: centre.x = pB.x + hB.x + hA.x; break;
    case Side::Top: centre.y = pB.y + hB.y + hA.y; break;
    case Side::Left: centre.x = pB.x - hB.x - hA.x; break;
    case Side::Bottom: centre.y = pB.y - hB.y - hA.y; break;
    case Side::None: return;
    }
    A.transform->Position.x = centre.x - A.collider->Offset.x;
    A.transform->Position.y = centre.y - A.collider->Offset.y;
    A.transform->dirty = true;
}

// Applies the response for an overlapping pair. A may be moved; B keeps its position but can
// receive a velocity or a force. Circles and points report the hit with a zero normal and get no
// response.
Collider::Result Respond(CollisionResponse response, const Body& A, const Body& B, State& state)
{
    if (A.shape != Shape::Box || B.shape != Shape::Box) return {true, glm::vec2(0.0f)};
    const glm::vec2 pA = A.Centre();
    const glm::vec2 pB = B.Centre();
    glm::vec2 n;
    const Side side = SideOf(pA, pB, B.half, n);
    static const glm::vec2 kZero(0.0f);
    // Both velocities are copies from before the response, so the bounce can write A's velocity
    // and still compute B's from the old values.
    glm::vec2 vA = A.physics ? A.physics->Velocity : kZero;
    const glm::vec2 vB = B.physics ? B.physics->Velocity : kZero;

    switch (response) {
    case Game::CR_Block: Snap(A, side, pA, pB, A.half, B.half); break;
    case Game::CR_Bounce: {
        Snap(A, side, pA, pB, A.half, B.half);
        // The speed at which A runs into B, positive only when A moves against the normal. With
        // normal (0, 1) and velocity (3, -4) it is 4, and adding 2 * 4 along the normal gives (3,
        // 4). A body already leaving is not turned back.
        const float g = -glm::dot(vA, n);
        if (g > 0.0f) {
            if (A.physics) A.physics->Velocity = vA + 2.0f * g * n;
            if (B.physics) B.physics->Velocity = vB - 2.0f * glm::dot(vB, n) * n;
        }
        break;
    }
    case Game::CR_Solid:
        Snap(A, side, pA, pB, A.half, B.half);
        if (B.IsStatic()) {
            if (!A.physics) break;
            // Only the velocity component across the touched side is cleared, so A can go on
            // sliding along it.
            if (side == Side::Left || side == Side::Right) A.physics->Velocity.x = 0.0f;
            // B is not static here, so its physics pointer is set. The time step has to be
            // positive because the velocity difference is divided by it: a difference of 6, a step
            // of 0.02 and masses 2 for A and 3 for B give a force of 200.
            if (side == Side::Top || side == Side::Bottom) A.physics->Velocity.y = 0.0f;
        } else if (A.physics && B.physics->Mass != 0.0f && std::isfinite(B.physics->Mass) && Time::incrementDt > 0.0f) {
            // A body of no mass would take an infinite push: it takes none.
            B.physics->AddForce(((vA - vB) / Time::incrementDt) * A.physics->Mass / B.physics->Mass);
        }
        break;
    case Game::CR_Push: {
        const float D = glm::length(pA - pB);
        const float Dmax = glm::length(A.half + B.half);
        // Coincident centres give the push no direction, and boxes of no size no scale: no push.
        if (D > 0.0f && Dmax > 0.0f) {
            // The push fades from full strength near coincident centres to nothing at the diagonal
            // distance. Two boxes of half size (10, 10) have a Dmax of about 28.3, so centres 14.1
            // apart push with about half the force.
            const float e = 1.0f - D / Dmax;
            const glm::vec2 u = (pB - pA) / D;
            // An empty pushForce falls back to the constant, since calling an empty std::function
            // would throw.
            const float p = state.pushForce ? state.pushForce() : kDefaultPushForce;
            if (!A.IsStatic()) A.physics->AddForce(-u * p * e);
            if (!B.IsStatic()) B.physics->AddForce(u * p * e);
        }
        break;
    }
    default: break;
    }
    // The normal was worked out before the snap, from the positions at which the pair met.
    return {true, n};
}

// The common gate for detection, IsTouchingAny and Check. A's group picks the row and B's the
// column, and the group test comes before the overlap test because it is cheaper. Both bodies need
// a collider.
Collider::Result TestPair(const Body& A, const Body& B, State& state)
{
    const auto response = state.matrix[Game::ClampGroup(A.collider->group)][Game::ClampGroup(B.collider->group)];
    if (response == Game::CR_None || !Overlap(A, B)) return {};
    // A trigger response ends here: the hit is reported with a zero normal and neither body is
    // changed.
    if (response < Game::CR_Push || response > Game::CR_Solid) return {true, glm::vec2(0.0f)};
    return Respond(response, A, B, state);
}

// ---- detection ----

struct PairHash {
    // Pairs are ordered, so (a, b) and (b, a) are different keys; the two pointers are mixed in
    // differently to keep such twins apart.
    std::size_t operator()(const std::pair<const void*, const void*>& p) const
    {
        const auto a = reinterpret_cast<std::uintptr_t>(p.first);
        const auto b = reinterpret_cast<std::uintptr_t>(p.second);
        return std::hash<std::uintptr_t>()(a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull));
    }
};
using PairSet = std::unordered_set<std::pair<const void*, const void*>, PairHash>;

struct Entry {
    Body body;
    bool valid = false;   // has a collider and a physics component
    bool dynamic = false; // and its body is not static: it is tested against the others
};

struct CellRange {
    // The ends are inclusive, so x0 = 2 and x1 = 4 span three columns. The default is an empty
    // range: Cells gives 0 and ForCells visits nothing.
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool operator==(const CellRange& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
    bool Intersects(const CellRange& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

// A uniform grid over this step's colliders. It only ever proposes too many candidates, never too
// few: every proposal is tested exactly as the all-pairs loop would test it.
class Grid {
public:
    void Build(const std::vector<Entry>& entries)
    {
        n = entries.size();
        ranges.assign(n, CellRange{});
        where.assign(n, Where::Absent);
        // Candidates raises the query number before using it, so a stamp of 0 means not yet
        // proposed.
        stamp.assign(n, 0);
        always.clear();
        moved.clear();
        query = 0;

        // Bounds and a cell size from the shapes present.
        float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        double extent = 0.0;
        std::size_t counted = 0;
        for (std::size_t k = 0; k < n; ++k) {
            glm::vec2 lo, hi;
            // Shapes without finite bounds are left out of the measurements, as a single one would
            // make the cell size useless. The filing pass below puts them in the always list.
            if (!InGrid(entries[k]) || !Bounds(entries[k].body, lo, hi)) continue;
            minX = std::min(minX, lo.x);
            minY = std::min(minY, lo.y);
            maxX = std::max(maxX, hi.x);
            maxY = std::max(maxY, hi.y);
            extent += std::max(hi.x - lo.x, hi.y - lo.y);
            ++counted;
        }
        originX = counted ? minX : 0.0f;
        originY = counted ? minY : 0.0f;
        // The cell size is the mean of the longer sides: sides of 10, 20 and 60 give cells of 30.
        cell = counted ? static_cast<float>(extent / static_cast<double>(counted)) : 1.0f;
        const float spanX = counted ? maxX - minX : 0.0f;
        const float spanY = counted ? maxY - minY : 0.0f;
        // Limits the grid's memory to a multiple of the collider count: 100 shapes allow 464
        // cells. One shape far from the rest then makes the cells larger, not more numerous.
        const double maxCells = 4.0 * static_cast<double>(counted) + 64.0;
        // The negated comparison also catches NaN, which would pass a plain cell <= 0 test.
        if (!(cell > 0.0f) || !std::isfinite(cell)) cell = std::max(std::max(spanX, spanY), 1.0f);
        while (static_cast<double>(spanX / cell + 1.0f) * static_cast<double>(spanY / cell + 1.0f) > maxCells) cell *= 1.5f;
        nx = static_cast<int>(spanX / cell) + 1;
        ny = static_cast<int>(spanY / cell) + 1;

        // Counting sort of the entries into their cells; each cell lists its entries in index order.
        start.assign(static_cast<std::size_t>(nx) * ny + 1, 0);
        for (std::size_t k = 0; k < n; ++k) {
            if (!InGrid(entries[k])) continue;
            glm::vec2 lo, hi;
            // A shape that would fill more than 256 cells is cheaper to offer to every query than
            // to file.
            if (!Bounds(entries[k].body, lo, hi) || !RangeOf(lo, hi, ranges[k]) || Cells(ranges[k]) > kMaxCellsPerEntry) {
                where[k] = Where::Always;
                always.push_back(static_cast<int>(k));
                continue;
            }
            where[k] = Where::Cells;
            ForCells(ranges[k], [&](std::size_t c) { ++start[c + 1]; });
        }
        // Turns the counts into offsets: cells holding 2, 0 and 3 entries give start = 0, 2, 2, 5,
        // and cell c owns the items from start[c] up to start[c + 1].
        for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
        items.resize(start.back());
        std::vector<std::uint32_t>& fill = scratch;
        // The write positions advance while filling, so they are a copy; the queries need start
        // unchanged.
        fill.assign(start.begin(), start.end() - 1);
        for (std::size_t k = 0; k < n; ++k) {
            if (where[k] != Where::Cells) continue;
            ForCells(ranges[k], [&](std::size_t c) { items[fill[c]++] = static_cast<int>(k); });
        }
    }

    // After a response moved entry k: where it is now, for the queries still to come.
    void Moved(const Entry& e, std::size_t k)
    {
        // Already offered to every query, wherever it is.
        if (where[k] == Where::Always) return;
        glm::vec2 lo, hi;
        CellRange r;
        if (!Bounds(e.body, lo, hi) || !RangeOf(lo, hi, r) || Cells(r) > kMaxCellsPerEntry) {
            where[k] = Where::Always;
            always.push_back(static_cast<int>(k));
            return;
        }
        // It is in the moved list already, so a new range is enough and a second listing is
        // avoided.
        if (where[k] == Where::Moved) {
            ranges[k] = r;
            return;
        }
        if (r == ranges[k]) return; // still covered by the cells it was filed under
        // The old cells still list the entry. That can only add a needless proposal, while the
        // moved list covers its new place.
        ranges[k] = r;
        where[k] = Where::Moved;
        moved.push_back(static_cast<int>(k));
    }

    // The entries, other than `self`, from index `from` on, that may touch entry `self` where it
    // is now; ascending.
    void Candidates(const Entry& e, std::size_t self, std::size_t from, std::vector<int>& out)
    {
        out.clear();
        // A new number makes all old stamps stale without clearing them. An entry that shares four
        // cells with this one is then taken once.
        ++query;
        auto take = [&](int k) {
            const auto uk = static_cast<std::size_t>(k);
            if (uk < from || uk == self || stamp[uk] == query) return;
            stamp[uk] = query;
            out.push_back(k);
        };
        glm::vec2 lo, hi;
        CellRange r;
        if (!Bounds(e.body, lo, hi) || !RangeOf(lo, hi, r) || Cells(r) > kMaxCellsPerEntry) {
            for (std::size_t k = from; k < n; ++k) {
                if (where[k] != Where::Absent) take(static_cast<int>(k));
            }
        } else {
            ForCells(r, [&](std::size_t c) {
                for (std::uint32_t s = start[c]; s < start[c + 1]; ++s) take(items[s]);
            });
            for (int k : always) take(k);
            for (int k : moved) {
                // An entry that later became Always keeps its place in the moved list, so its
                // state is checked before its range is used.
                if (where[static_cast<std::size_t>(k)] == Where::Moved && ranges[static_cast<std::size_t>(k)].Intersects(r)) take(k);
            }
        }
        // The cells, the always list and the moved list were read one after another. Sorting
        // restores index order, which the responses depend on.
        std::sort(out.begin(), out.end());
    }

private:
    enum class Where : std::uint8_t { Absent, Cells, Moved, Always };
    static constexpr std::size_t kMaxCellsPerEntry = 256;

    static bool InGrid(const Entry& e) { return e.valid && e.body.transform && e.body.shape != Shape::None; }

    // The shape's box, widened a little so that rounding in the exact tests cannot reach past it.
    static bool Bounds(const Body& b, glm::vec2& lo, glm::vec2& hi)
    {
        const glm::vec2 c = b.Centre();
        // A negative size would otherwise swap the low and high ends.
        const glm::vec2 h = glm::abs(b.half);
        // Padding is relative plus a small constant: a centre at 1000 with half size 50 is widened
        // by about 0.0115.
        const glm::vec2 pad = (glm::abs(c) + h) * 1e-5f + glm::vec2(1e-3f);
        lo = c - h - pad;
        hi = c + h + pad;
        return std::isfinite(lo.x) && std::isfinite(lo.y) && std::isfinite(hi.x) && std::isfinite(hi.y);
    }

    bool RangeOf(glm::vec2 lo, glm::vec2 hi, CellRange& r) const
    {
        // Positions outside the grid are clamped to the border cells, for filing and for queries
        // alike, so two shapes that overlap out there still share a cell. The clamp is done in
        // float because converting an out-of-range float to int is undefined. With origin -100 and
        // cell 30, 25 falls in column 4.
        auto index = [&](float v, float origin, int count) {
            const float f = std::floor((v - origin) / cell);
            return static_cast<int>(std::clamp(f, 0.0f, static_cast<float>(count - 1)));
        };
        r = {index(lo.x, originX, nx), index(lo.y, originY, ny), index(hi.x, originX, nx), index(hi.y, originY, ny)};
        return true;
    }

    static std::size_t Cells(const CellRange& r)
    {
        return static_cast<std::size_t>(r.x1 - r.x0 + 1) * static_cast<std::size_t>(r.y1 - r.y0 + 1);
    }

    template <class F>
    void ForCells(const CellRange& r, F&& f) const
    {
        // Cells are numbered row by row: with nx = 10, column 3 of row 2 is cell 23.
        for (int y = r.y0; y <= r.y1; ++y) {
            for (int x = r.x0; x <= r.x1; ++x) f(static_cast<std::size_t>(y) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(x));
        }
    }

    std::size_t n = 0;
    float originX = 0, originY = 0, cell = 1;
    int nx = 1, ny = 1;
    std::vector<std::uint32_t> start, scratch;
    std::vector<int> items, always, moved;
    std::vector<CellRange> ranges;
    std::vector<Where> where;
    std::vector<std::uint32_t> stamp;
    std::uint32_t query = 0;
};

// Kept between steps so the containers can reuse their memory. The contents are rebuilt by each
// detection, and as there is one shared set, DetectCollisions must not run twice at the same time.
struct Detection {
    std::vector<Entry> entries;
    PairSet previousPairs, currentPairs;
    Grid grid;
    std::vector<int> candidates;
};

Detection& Scratch()
{
    static Detection d;
    return d;
}

// Compares the bits of x and y and ignores z, which plays no part in overlaps. A NaN equals itself
// here, unlike with ==.
bool SamePosition(const glm::vec3& a, const glm::vec3& b) { return std::memcmp(&a, &b, sizeof(float) * 2) == 0; }

} // namespace

// The lambda reads the designer value at each push, so an edited pushyForce acts from the next
// push on.
State::State() : pushForce([] { return Game::designerValues.pushyForce; })
{
    for (auto& row : matrix) {
        for (auto& cell : row) cell = Game::CR_Solid;
    }
    for (int i = 0; i < Game::kCollisionGroups; ++i) {
        for (int j = 0; j < Game::kCollisionGroups; ++j) matrix[i][j] = static_cast<CollisionResponse>(kResponses[i][j]);
    }
    DebugMenuRegistry::Register(kWindowPath, &CollisionWindow);
}

State::~State() { DebugMenuRegistry::Unregister(kWindowPath); }

State& Instance()
{
    static State state;
    return state;
}

// The events hold shared pointers, so replacing the older list can release the last reference to
// an object.
void StepReset()
{
    State& s = Instance();
    s.previousEvents = s.currentEvents;
    s.currentEvents.clear();
}

void FixedStep()
{
    // Under a pause the world stands: nothing moves and no touch starts or ends, so the fight
    // resumes from the contacts it left.
    if (Game::FightPaused()) return;
    // Events age first, then objects move, then detection looks at the new positions.
    StepReset();
    GameObjectManager::FixedUpdate();
    DetectCollisions();
}

void DetectCollisions()
{
    State& s = Instance();
    Detection& d = Scratch();
    const auto& list = GameObjectManager::objectList;

    d.entries.resize(list.size());
    for (std::size_t k = 0; k < list.size(); ++k) {
        Entry& e = d.entries[k];
        Game::GameObject* object = list[k].get();
        Collider* collider = object ? object->Get<Collider>() : nullptr;
        e.body = MakeBody(object, collider);
        // A static body still needs a physics component to be hit by others.
        e.valid = collider && e.body.physics;
        e.dynamic = e.valid && !e.body.physics->StaticState;
    }
    d.previousPairs.clear();
    for (const auto& ev : s.previousEvents) d.previousPairs.insert({ev.a.get(), ev.b.get()});
    d.currentPairs.clear();

    // Tests i against j in that direction only. Two dynamic bodies are therefore handled twice,
    // once from each side, and each visit can record its own event and contact.
    auto visit = [&](std::size_t i, std::size_t j) {
        const Entry& A = d.entries[i];
        const Collider::Result r = TestPair(A.body, d.entries[j].body, s);
        if (!r.hit) return;
        Game::GameObject* a = A.body.object;
        Game::GameObject* b = d.entries[j].body.object;
        // Looking up raw pointers works because the previous events keep their objects alive, so
        // an address in the set cannot have passed to a new object.
        const auto kind = d.previousPairs.count({a, b}) ? Game::CollisionPersisted : Game::CollisionStarted;
        s.currentEvents.push_back({kind, list[i], list[j], r.normal});
        A.body.collider->contacts.push_back({r.normal, b, kind});
        d.currentPairs.insert({a, b});
    };

    const std::size_t n = d.entries.size();
    if (s.method == Method::AllPairs) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!d.entries[i].dynamic) continue;
            for (std::size_t j = 0; j < n; ++j) {
                if (j != i && d.entries[j].valid) visit(i, j);
            }
        }
    } else {
        d.grid.Build(d.entries);
        for (std::size_t i = 0; i < n; ++i) {
            const Entry& A = d.entries[i];
            // These could not hit anyway, and Candidates would follow the missing transform.
            if (!A.dynamic || !A.body.transform || A.body.shape == Shape::None) continue;
            d.grid.Candidates(A, i, 0, d.candidates);
            for (std::size_t c = 0; c < d.candidates.size(); ++c) {
                const auto j = static_cast<std::size_t>(d.candidates[c]);
                const glm::vec3 before = A.body.transform->Position;
                visit(i, j);
                if (!SamePosition(before, A.body.transform->Position)) {
                    // A was pushed out of B: what it may touch next is asked again from where it is.
                    d.grid.Moved(A, i);
                    // Entries up to j have had their turn, so the new query starts after it. If A
                    // had candidates 2, 5 and 9 and was moved by 5, the list is rebuilt from index
                    // 6.
                    d.grid.Candidates(A, i, j + 1, d.candidates);
                    // The loop's increment wraps this to 0, the start of the new list.
                    c = static_cast<std::size_t>(-1);
                }
            }
        }
    }

    // Pairs that touched in the last step and not in this one have ended, unless one of the two
    // is on its way out.
    const std::size_t previousCount = s.previousEvents.size();
    for (std::size_t k = 0; k < previousCount; ++k) {
        const Game::CollisionEvent& prev = s.previousEvents[k];
        // An ended pair is not ended a second time, and one that hit again in this step already
        // has its event.
        if (prev.kind == Game::CollisionEnded || d.currentPairs.count({prev.a.get(), prev.b.get()})) continue;
        if (!prev.a || !prev.b || prev.a->destroyFlag || prev.b->destroyFlag) continue;
        s.currentEvents.push_back({Game::CollisionEnded, prev.a, prev.b, prev.normal});
        if (auto* collider = prev.a->Get<Collider>()) collider->contacts.push_back({prev.normal, prev.b.get(), Game::CollisionEnded});
    }
}

bool IsTouchingAny(const std::shared_ptr<Game::GameObject>& object) { return object && IsTouchingAny(*object); }

// Not a pure query: the first hit applies its response, which may move the object or push the
// other one. No event or contact is recorded.
bool IsTouchingAny(Game::GameObject& object)
{
    State& s = Instance();
    Collider* own = object.Get<Collider>();
    if (!own) return false;
    const Body A = MakeBody(&object, own);
    const auto* row = s.matrix[Game::ClampGroup(own->group)];
    const auto& list = GameObjectManager::objectList;
    for (std::size_t k = 0; k < list.size(); ++k) {
        Game::GameObject* other = list[k].get();
        if (!other || other == &object) continue;
        Collider* collider = other->Get<Collider>();
        // A pair the matrix ignores cannot hit: no need to look further.
        if (!collider || row[Game::ClampGroup(collider->group)] == Game::CR_None || !other->Get<Physics>()) continue;
        if (TestPair(A, MakeBody(other, collider), s).hit) return true;
    }
    return false;
}

// An owner that is null leaves the body without a transform, so the result is a miss.
Collider::Result Check(Collider& a, const Collider& b)
{
    const Body A = MakeBody(a.OwnerObject(), &a);
    // The cast only fits the collider into Body; nothing on this path writes to b's collider,
    // though a response may change the physics of its owner.
    const Body B = MakeBody(b.OwnerObject(), const_cast<Collider*>(&b));
    return TestPair(A, B, Instance());
}

void DebugDrawColliders()
{
    // Walks what every collider touched; a shape drawer hooks in here.
    std::size_t seen = 0;
    for (const auto& object : GameObjectManager::objectList) {
        if (!object) continue;
        if (auto* collider = object->Get<Collider>()) seen += collider->contacts.size();
    }
    (void)seen;
}

void CollisionWindow()
{
    ImGui::SetNextWindowSize(ImVec2(240, 120));
    if (ImGui::Begin("Collision Engine", nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::Checkbox("Debug Draw Colliders", &GameObjectManager::drawColliders);
        // The checkbox needs a bool, so the enum is copied out and written back only on a click.
        // The next detection uses the new method.
        bool broad = Instance().method == Method::BroadPhase;
        if (ImGui::Checkbox("Broad Phase", &broad)) Instance().method = broad ? Method::BroadPhase : Method::AllPairs;
        ImGui::Text("Events: %u", static_cast<unsigned>(Instance().currentEvents.size()));
    }
    // ImGui requires End after Begin even when Begin returns false.
    ImGui::End();
}

} // namespace CollisionEngine
