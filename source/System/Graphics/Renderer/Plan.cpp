#include "System/Graphics/Renderer/Plan.h"

#include "System/Graphics/Renderer/HiddenParts.h"
#include "System/Graphics/Texture.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

using System::Graphics::kUsualBlend;
using System::Graphics::BlendFunction;
using System::Graphics::Texture;
namespace Occlusion = System::Graphics::Occlusion;

namespace Renderer {

namespace {

// A whole picture on the unit quad whose texels fail the alpha test over much of it (the backdrop
// layers: a skyline along the bottom of a screen-sized picture) is drawn as the part of the quad
// that can show: the same texture coordinates at the same screen points, so the same pixels,
// without the rasteriser shading the fragments the alpha test throws away.
void TrimToOpaque(const Texture& texture, glm::mat4& mvp, glm::vec4& uv)
{
    const glm::vec4 box = texture.opaqueUV;
    if ((box.z - box.x) * (box.w - box.y) > 0.9f || uv != glm::vec4(0.0f, 0.0f, 1.0f, 1.0f)) return;
    // The quad's corners run from -0.5 to 0.5 with texture coordinates from 0 to 1.
    mvp = glm::scale(glm::translate(mvp, glm::vec3((box.x + box.z) * 0.5f - 0.5f, (box.y + box.w) * 0.5f - 0.5f, 0.0f)),
                     glm::vec3(box.z - box.x, box.w - box.y, 1.0f));
    uv = {box.x, box.y, box.z - box.x, box.w - box.y};
}

// Along one axis of the quad (corner -0.5 to 0.5) the picture covers pixels from `edge` over
// `extent` (negative when mirrored) and texels from `t0` over `texels`. A linear sample at a
// pixel's centre reads a single texel when one texel spans one pixel and the texel centres sit on
// the pixel centres; nearest sampling then reads the same one.
bool TexelPerPixel(float edge, float extent, float t0, float texels)
{
    constexpr float kTolerance = 1e-3f;
    if (std::abs(std::abs(extent) - std::abs(texels)) > kTolerance || texels == 0.0f) return false;
    const float ratio = texels / extent;
    const float centre = t0 + (0.5f - edge) * ratio - 0.5f; // texel coordinate at the first pixel centre, less half a texel
    return std::abs(centre - std::round(centre)) <= kTolerance;
}

// The picture drawn on the standard quad, unrotated, one texel to a pixel with texel centres on
// pixel centres (the menus' full-screen pictures), inside its texture so wrapping cannot count.
bool Exact(const Texture* texture, const glm::mat4& m, const glm::vec4& uv, const glm::ivec4& viewport)
{
    if (!texture || m[0][1] != 0.0f || m[1][0] != 0.0f || m[0][3] != 0.0f || m[1][3] != 0.0f || m[3][3] != 1.0f) return false;
    if (uv.x < 0.0f || uv.y < 0.0f || uv.x + uv.z > 1.0f || uv.y + uv.w > 1.0f || uv.z < 0.0f || uv.w < 0.0f) return false;
    const float w = static_cast<float>(texture->width), h = static_cast<float>(texture->height);
    const float pixelsX = 0.5f * static_cast<float>(viewport.z), pixelsY = 0.5f * static_cast<float>(viewport.w);
    // Window coordinates of the quad's corner at -0.5 and the span to the one at 0.5.
    const float x0 = static_cast<float>(viewport.x) + (m[3][0] - 0.5f * m[0][0] + 1.0f) * pixelsX;
    const float y0 = static_cast<float>(viewport.y) + (m[3][1] - 0.5f * m[1][1] + 1.0f) * pixelsY;
    return TexelPerPixel(x0, m[0][0] * pixelsX, uv.x * w, uv.z * w) && TexelPerPixel(y0, m[1][1] * pixelsY, uv.y * h, uv.w * h);
}

// A picture measured in tiles, whole on the quad and unturned: drawn as the rectangles of its tiles
// that show. Unturned, the rectangles' edges fall on the same pixels whichever rectangles share them.
bool Pieced(const DrawItem& item, const PlanSettings& settings)
{
    return item.texture && item.texture->coverage && item.mesh == settings.quad && item.uv == glm::vec4(0.0f, 0.0f, 1.0f, 1.0f) &&
           item.mvp[0][1] == 0.0f && item.mvp[1][0] == 0.0f && Occlusion::Flat(item.mvp);
}

// The affine map from window coordinates to texture coordinates of a flat sprite on the quad
// (corner -0.5 to 0.5, texture coordinates 0 to 1 across it, then through "UVcoords"); false when
// it has none (not flat, or squashed to a line).
bool MapWindowToTexture(const glm::mat4& m, const glm::vec4& uv, const glm::ivec4& viewport, glm::vec4& toU, glm::vec4& toV)
{
    if (!Occlusion::Flat(m)) return false;
    // window = J p + k for a point p of the quad.
    const double a = 0.5 * viewport.z, b = 0.5 * viewport.w;
    const double j00 = a * m[0][0], j01 = a * m[1][0], j10 = b * m[0][1], j11 = b * m[1][1];
    const double k0 = viewport.x + a * (m[3][0] + 1.0), k1 = viewport.y + b * (m[3][1] + 1.0);
    const double det = j00 * j11 - j01 * j10;
    if (!std::isfinite(det) || std::abs(det) < 1e-12) return false;
    // p = J^-1 (window - k); texture coordinate = uv.xy + (p + 0.5) * uv.zw.
    const double i00 = j11 / det, i01 = -j01 / det, i10 = -j10 / det, i11 = j00 / det;
    toU = glm::vec4(static_cast<float>(uv.z * i00), static_cast<float>(uv.z * i01),
                    static_cast<float>(uv.x + uv.z * (0.5 - i00 * k0 - i01 * k1)), 0.0f);
    toV = glm::vec4(static_cast<float>(uv.w * i10), static_cast<float>(uv.w * i11),
                    static_cast<float>(uv.y + uv.w * (0.5 - i10 * k0 - i11 * k1)), 0.0f);
    return true;
}


// Measured pictures are trimmed to what can show, as the others were; a pieced one keeps its own
// placing for its rectangles and is drawn so trimmed where its mixed parts show.
void TrimMeasured(const std::vector<DrawItem>& items, PassPlan& plan)
{
    const PlanSettings& settings = plan.settings;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        if (!item.texture || !item.texture->coverage || item.mesh != settings.quad) continue;
        SpritePlan& sprite = plan.sprites[i];
        if (!sprite.pieced) {
            TrimToOpaque(*item.texture, sprite.mvp, sprite.uv);
            sprite.exact = settings.nearestSampling && Exact(item.texture, sprite.mvp, sprite.uv, settings.viewport);
            continue;
        }
        PiecedPlan& pieced = plan.pieced[*sprite.pieced];
        pieced.wholeMvp = sprite.mvp;
        pieced.wholeUV = sprite.uv;
        TrimToOpaque(*item.texture, pieced.wholeMvp, pieced.wholeUV);
        pieced.wholeExact = settings.nearestSampling && Exact(item.texture, pieced.wholeMvp, pieced.wholeUV, settings.viewport);
    }
}

// Whether every background sprite comes before every other sprite, as the rules of what may go
// ahead take them (Occlusion::PlanEarliest counts them drawn before everything).
bool BackgroundsLead(const std::vector<DrawItem>& items)
{
    const auto firstOther = std::find_if(items.begin(), items.end(), [](const DrawItem& item) { return !item.background; });
    return std::none_of(firstOther, items.end(), [](const DrawItem& item) { return item.background; });
}

} // namespace

Planner::Planner() : work_(std::make_unique<Work>()) {}
Planner::~Planner() = default;

BlendFunction Resolve(std::int32_t mode, const BlendFunction& previous)
{
    auto f = System::Graphics::BlendFunctionOf(mode);
    return f ? *f : previous;
}

bool ReplacesWhereOpaque(const DrawItem& item, const BlendFunction& blend, bool blendOn)
{
    return blendOn && item.texture && item.color.a == 1.0f && blend == kUsualBlend;
}

bool Solid(const DrawItem& item, const BlendFunction& blend, bool blendOn)
{
    return ReplacesWhereOpaque(item, blend, blendOn) && item.texture->opaque;
}

bool PlanSettings::operator==(const PlanSettings& o) const
{
    return viewport == o.viewport && skipHidden == o.skipHidden && alphaTest == o.alphaTest && blend == o.blend &&
           nearestSampling == o.nearestSampling && batchProgram == o.batchProgram && batching == o.batching && boxesPerDraw == o.boxesPerDraw &&
           quad == o.quad && rectangle == o.rectangle && blendBefore == o.blendBefore && blendKnown == o.blendKnown;
}

void MakePlan(const std::vector<DrawItem>& items, const PlanSettings& settings, Planner& planner, PassPlan& plan)
{
    plan.settings = settings;
    plan.sprites.assign(items.size(), SpritePlan{});
    plan.pieced.clear();
    plan.ahead.clear();
    plan.keptBack.clear();
    plan.keptBackAfter = 0;
    plan.rectangleVertices.clear();
    plan.scissorBoxes.clear();
    plan.hiddenPartsSkipped = settings.skipHidden && settings.batchProgram && BackgroundsLead(items);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        SpritePlan& sprite = plan.sprites[i];
        sprite.mvp = item.mvp;
        sprite.uv = item.uv;
        // Pictures not measured in tiles are trimmed at once; measured ones once the pass is planned.
        if (settings.alphaTest && item.texture && !item.texture->coverage && item.mesh && item.mesh == settings.quad)
            TrimToOpaque(*item.texture, sprite.mvp, sprite.uv);
        sprite.exact = settings.nearestSampling && item.mesh == settings.quad && Exact(item.texture, sprite.mvp, sprite.uv, settings.viewport);
        sprite.windowUV = plan.hiddenPartsSkipped && Pieced(item, settings) &&
                          MapWindowToTexture(sprite.mvp, sprite.uv, settings.viewport, sprite.windowU, sprite.windowV);
    }
    if (plan.hiddenPartsSkipped) planner.Scratch().hiddenParts.Plan(items, planner.Cache(), plan);
    if (settings.alphaTest) TrimMeasured(items, plan);
    PlanCalls(items, planner.Scratch(), plan);
}

} // namespace Renderer
