"""Data files: texture aliases, physics, designer values, particle effects and
sprite assets, written the way the game's own JSON writer lays them out
(4-space pretty print, floats as the double of the stored float)."""
import json
import os
import struct

from . import textures, maps


def f32(x):
    """The double a float member holds, so the text matches what the game saves."""
    return struct.unpack("<f", struct.pack("<f", float(x)))[0]


def v2(x, y):
    return {"x": f32(x), "y": f32(y)}


def v4(x, y, z, w):
    return {"x": f32(x), "y": f32(y), "z": f32(z), "w": f32(w)}


def dump(path, obj):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\n") as f:
        f.write(json.dumps(obj, indent=4, ensure_ascii=False))


# ---------------------------------------------------------------- aliases
def alias_list():
    out = [{"alias": a, "texturePath": p} for a, p, _ in textures.all_textures()]
    out.append({"alias": "tileset", "texturePath": maps.TILESET_PATH})
    return {"aliasList": out}


# ---------------------------------------------------------------- designer values
def curve(points):
    return {"dataPoints": [{"index": f32(i), "value": f32(v)} for i, v in points]}


def design_values():
    """A queued force changes velocity by force/60 in one step. A fresh fighter
    at a rocket's centre gets about 1750 units/s and a 0.2 s weightless
    knockback; at 200 damage about 3000 units/s and twice the knockback, which
    carries it off a 2560-unit arena. The ultimates launch harder."""
    F = f32
    return {
        "RocketSpeed": F(65000.0),
        "BaseRocketForce": F(70.0),
        "RocketDirectHitForceScalar": F(1.2),
        "RocketDirectHitDamage": F(12.0),
        "ExplosionVelocityNullifier": F(0.2),
        # closeness to the blast centre (0 rim .. 1 centre) -> push scale
        "RocketDistanceForceScale": curve([(0.0, 0.45), (0.5, 1.0), (1.0, 1.5)]),
        # damage meter -> extra push; 1 at no damage so a clean fighter takes only the blast
        "RocketDamageForceScale": curve([(0.0, 1.0), (50.0, 1.2), (100.0, 1.5), (200.0, 2.1),
                                         (300.0, 2.7), (400.0, 3.2)]),
        # closeness -> damage
        "RocketDistanceDamageScale": curve([(0.0, 3.0), (0.5, 6.0), (1.0, 10.0)]),
        # push strength -> seconds of knockback; rocket pushes range 50..500,
        # beam and sniper launches are far larger and take the top value
        "ForceScaleKnockbackDuration": curve([(0.0, 0.0), (50.0, 0.08), (100.0, 0.18), (200.0, 0.35),
                                              (400.0, 0.6), (1000.0, 0.8), (5000.0, 0.9)]),
        "fireCoolDown": F(0.4),
        "rocketOffset": F(50.0),
        "stunDuration": F(0.15),
        "wallStunDuration": F(0.1),
        "landDuration": F(0.08),
        "PerpetratorTrackingTime": F(4.0),
        "BeamX": F(800.0),
        "BeamY": F(150.0),
        "DamageInBeam": F(0.5),
        "EndBeamDamage": F(15.0),
        "EndBeamPulse": F(1.5),
        "BeamDuration": F(2.0),
        "BeamExtraLaunchScale": F(80000.0),
        "Number of Mines": 12,
        "VelocityRange": v2(200.0, 900.0),
        "MineDeceleration": F(1500.0),
        "MineExplosionRadius": F(260.0),
        "MineExplosionForce": F(28.0),
        "MineDamage": F(14.0),
        "HomingTurnSpeed": F(2.5),
        "HomingVelocityScale": F(700.0),
        "HomingExplosionRadius": F(220.0),
        "HomingExplosionForce": F(450.0),
        "SniperDamage": F(35.0),
        "SniperSpeed": F(1500.0),
        "SniperForce": F(100000.0),
        "SniperSizeScale": F(200.0),
        "SniperDuration": F(5.0),
        "MaxGroundSpeed": F(650.0),
        "GroundAcceleration": F(6000.0),
        "GroundDeceleration": F(4500.0),
        "MaxAirSpeed": F(700.0),
        "AirAcceleration": F(4500.0),
        "AirDeceleration": F(2000.0),
        "JumpForce": F(70000.0),
        "MaxJumpSpeed": F(0.0),
        "pushyForce": F(15000.0),
        "CameraScreenPadding": v2(0.25, 0.25),
        "CameraScreenPaddingOffset": v2(0.0, 0.05),
        "MinZoom": F(1.2),
        "MaxZoom": F(2.6),
        "DefaultZoom": F(2.0),
        "PlayerWeight": F(1.0),
        "CenterWeight": F(1.0),
        "CameraAnchorDistance": F(300.0),
        "CameraMoveLerpSpeed": F(3.0),
        "CameraZoomLerpSpeed": F(1.5),
        "Gravity": F(2500.0),
        "SuperPointsPerPellet": F(25.0),
        "SuperPointThreshold": F(100.0),
    }


# ---------------------------------------------------------------- sprite assets
def sprite_obj(sheet, size, uv=(0, 0, 1, 1), color=(1, 1, 1, 1)):
    return {
        "Component Type": "Sprite",
        "Required Components": [],
        "texture": "",
        "spriteSheet": sheet,
        "zOffset": f32(0.0),
        "offsetPos": v2(0, 0),
        "size": v2(*size),
        "UVcoords": v4(*uv),
        "Color": v4(*color),
        "Angle": f32(0.0),
    }


def sheet(w, h, cols, rows, active=1):
    return {"width": w, "height": h, "frame": 0, "frameNumber": cols * rows, "column": cols, "row": rows,
            "uvSize": v2(1.0 / cols, 1.0 / rows), "active": active}


def anim(name, speed, start, end, loop):
    return {"name": name, "animationData": {"speed": f32(speed), "frames": end - start + 1, "startFrame": start,
                                             "endFrame": end, "loop": loop, "sequence": [],
                                             "haveSequence": False}}


def sprite_assets():
    # name: texture alias, texture px size, columns, rows, display size, animations
    A = {
        "homingrocket": ("homingrocket", (768, 96), 4, 1, (192, 96), [anim("spin", 16, 0, 3, -1)]),
        "beamstart": ("beamstart", (512, 128), 4, 1, (128, 128), [anim("beam", 12, 0, 3, -1),
                                                                  anim("idle", 1, 0, 0, -1)]),
        "beambody": ("beambody", (1024, 128), 4, 1, (256, 128), [anim("beam", 12, 0, 3, -1),
                                                                  anim("idle", 1, 0, 0, -1)]),
        "ultimatemeter": ("ultimatemeter", (1024, 256), 4, 1, (256, 256), [anim("fill", 4, 0, 3, 0)]),
        "explosion": ("explosion", (1024, 512), 4, 2, (256, 256), [anim("explode", 20, 0, 7, 0)]),
        "deatheffect": ("deatheffect", (1024, 512), 4, 2, (256, 256), [anim("death", 16, 0, 7, 0)]),
    }
    out = {}
    for name, (tex, (tw, th), cols, rows, size, anims) in A.items():
        sp = sprite_obj(sheet(tw, th, cols, rows), size, uv=(0, 1 - 1.0 / rows, 1.0 / cols, 1.0 / rows))
        out[name] = {"textureName": tex, "spriteData": sp, "animations": anims}
    return out


# ---------------------------------------------------------------- particles
# Effect numbers as gameplay asks for them: 0/1 a footstep (walking left/right), 2 jump, 3 landing,
# 4 damage taken, 5 at the hand of a shot, 6 rocket trail, 7 rocket explosion, 8 smoke at the
# shooter, 9 homing trail, 10 homing explosion, 11 knockback trail, 12 wall stun, 14 heavy damage,
# 15 respawn, 16 knock-out, 18 ultimate charge gained, 19 ultimate ready, 21 beam start, 22 each
# beam hit, 23 mines thrown, 24 mine explosion, 25 sniper start (the brawler vanishes), 26 sniper
# hit, 27-30 the winners' confetti per player. 13, 17 and 20 are asked for by nothing.
NAMES = [
    "FootstepDustLeft", "FootstepDustRight", "JumpPuff", "LandingDust", "HitSparks", "MuzzleFlash",
    "RocketTrail", "RocketExplosion", "ShotSmoke", "HomingTrail", "HomingExplosion", "KnockbackTrail",
    "WallImpact", "", "DamageSmoke", "RespawnFlash", "KnockoutBurst", "", "ChargeGain", "UltimateReady",
    "", "BeamCharge", "BeamHit", "MineDeploy", "MineExplosion", "SniperVanish", "SniperHit",
    "ConfettiP1", "ConfettiP2", "ConfettiP3", "ConfettiP4",
]

MODULE_NAMES = {0: "PM_Emitter", 2: "PM_Shape", 3: "PM_Acceleration", 9: "PM_Turbulence",
                10: "PM_InitLifeTime", 11: "PM_InitColor", 12: "PM_ColorOverLife", 13: "PM_InitRotation",
                14: "PM_RotationOverVelocity", 16: "PM_InitScale", 18: "PM_ScaleOverLife",
                19: "PM_InitVelocity"}
BLEND = {"normal": "MT_Spawner", "additive": "MT_Updater"}


def module(kind, mtype, **props):
    m = {"Module": MODULE_NAMES[kind], "Type": mtype}
    m.update(props)
    return kind, m


def fx(name, tex, blend, rate, duration, spawn, life, color, colors, scales, speed=(0, 0), direction=None,
       accel=None, drag=0.0, shape=None, turbulence=0.0, spin=None, align=False, max_particles=200,
       destroy=True):
    """One effect. colors/scales: [(age, value)] over the particle's life.
    direction: ((x, y), (x2, y2)) box of directions for the velocity."""
    sp = sprite_obj(sheet(64, 64, 1, 1, active=0), (1, 1))
    mods = [None] * 26
    mods[0] = {"Module": "PM_Emitter", "Type": "MT_Required", "Sprite": sp, "Blend Mode": BLEND[blend],
               "TextureFileName": tex, "Spawn Rate": rate, "Duration": f32(duration),
               "Spawn Duration": f32(spawn), "Loops": -1, "Destroy once done": destroy, "Burst": False}
    order = []
    if shape:
        order.append(module(2, "MT_Spawner", **{"Emitter Shape": shape[0], "Size": v2(*shape[1])}))
    order.append(module(10, "MT_Spawner", **{"Life": f32(life[0]), "LifeRange": f32(life[1]),
                                             "Is Range": life[0] != life[1]}))
    order.append(module(11, "MT_Spawner", **{"Color": v4(*color), "Color Range": v4(*color), "Is Range": False}))
    order.append(module(16, "MT_Spawner", **{"Scale": v2(*scales[0][1]), "Scale Range": v2(*scales[0][1]),
                                             "Is Range": False}))
    d = direction or ((-1, -1), (1, 1))
    order.append(module(19, "MT_Spawner", **{"Velocity": v2(*d[0]), "Velocity Range": v2(*d[1]), "Is Range": True,
                                             "Is Speed Range": speed[0] != speed[1], "Speed": f32(speed[0]),
                                             "Speed Range": f32(speed[1])}))
    if spin is not None:
        order.append(module(13, "MT_Spawner", **{"Rotation": f32(-3.14159), "RotationRange": f32(3.14159),
                                                 "Rotation Rate": f32(-spin), "Rotation Rate Range": f32(spin),
                                                 "Is Rotation Rate Range": True, "Is Rotation Range": True}))
    if accel is not None or drag:
        order.append(module(3, "MT_Updater", **{"Acceleration": v2(*(accel or (0, 0))), "Drag": f32(drag)}))
    if turbulence:
        order.append(module(9, "MT_Updater", **{"Turbulence": v2(1, 1), "Strength": f32(turbulence)}))
    order.append(module(12, "MT_Updater", **{"Color Slider": {
        "Vec4s": [v4(*c) for _, c in colors], "Points": [f32(t) for t, _ in colors]}}))
    order.append(module(18, "MT_Updater", **{"Multipliers": {
        "Vec2s": [v2(*s) for _, s in scales], "Points": [f32(t) for t, _ in scales]}}))
    if align:
        order.append(module(14, "MT_Updater"))
    for kind, m in order:
        mods[kind] = m
    return {"Type": "PET_CPU", "Modules": [m if m is not None else {} for m in mods], "Name": name,
            "Max Particles": max_particles}


def fade(c, a0=1.0, mid=None):
    r, g, b = c
    pts = [(0.0, (r, g, b, a0))]
    if mid:
        pts.append((mid[0], (mid[1][0], mid[1][1], mid[1][2], mid[2])))
    pts.append((1.0, (r * 0.6, g * 0.6, b * 0.6, 0.0)))
    return pts


def grow(s0, s1):
    return [(0.0, (s0, s0)), (1.0, (s1, s1))]


FIRE = [(0.0, (1, 0.95, 0.7, 1)), (0.25, (1, 0.55, 0.15, 0.9)), (0.6, (0.35, 0.3, 0.32, 0.6)),
        (1.0, (0.2, 0.2, 0.22, 0))]
MINE_FIRE = [(0.0, (1, 1, 0.85, 1)), (0.2, (1, 0.3, 0.2, 0.9)), (0.6, (0.4, 0.15, 0.15, 0.6)),
             (1.0, (0.2, 0.1, 0.1, 0))]
DUST = (0.72, 0.68, 0.62)
PLAYER = [(0.0, 1.0, 1.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (1.0, 0.0, 1.0)]


def particle_effects():
    E = {}

    def add(name, *a, **k):
        E[name] = fx(name, *a, **k)
    add("FootstepDustLeft", "smoke.png", "normal", 190, 0.6, 0.03, (0.35, 0.55), (*DUST, 0.8),
        fade(DUST, 0.8), grow(14, 40), speed=(60, 140), direction=((0.3, 0.1), (1, 0.6)),
        accel=(0, 2), drag=0.06, max_particles=32)
    add("FootstepDustRight", "smoke.png", "normal", 190, 0.6, 0.03, (0.35, 0.55), (*DUST, 0.8),
        fade(DUST, 0.8), grow(14, 40), speed=(60, 140), direction=((-1, 0.1), (-0.3, 0.6)),
        accel=(0, 2), drag=0.06, max_particles=32)
    add("JumpPuff", "smoke.png", "normal", 500, 0.7, 0.04, (0.3, 0.6), (0.9, 0.9, 0.95, 0.9),
        fade((0.85, 0.85, 0.9), 0.9), grow(24, 70), speed=(120, 260), direction=((-1, -1), (1, -0.2)),
        drag=0.08, max_particles=64)
    add("LandingDust", "smoke.png", "normal", 600, 0.7, 0.04, (0.3, 0.6), (*DUST, 0.9),
        fade(DUST, 0.9), grow(20, 60), speed=(150, 320), direction=((-1, 0), (1, 0.25)),
        drag=0.08, max_particles=64)
    add("HitSparks", "spark.png", "additive", 700, 0.5, 0.03, (0.15, 0.35), (1, 0.9, 0.5, 1),
        fade((1, 0.7, 0.3)), [(0.0, (46, 12)), (1.0, (10, 4))], speed=(400, 900), align=True,
        drag=0.05, max_particles=64)
    add("MuzzleFlash", "hard_dot.png", "additive", 900, 0.25, 0.02, (0.08, 0.16), (1, 0.9, 0.6, 1),
        fade((1, 0.6, 0.2)), grow(60, 10), speed=(80, 260), max_particles=32)
    add("RocketTrail", "smoke.png", "normal", 250, 3.0, 3.0, (0.3, 0.6), (1, 0.8, 0.4, 1),
        FIRE, grow(18, 54), speed=(20, 60), turbulence=8, drag=0.03, max_particles=256, destroy=True)
    add("RocketExplosion", "smoke.png", "normal", 1800, 1.1, 0.03, (0.4, 0.9), (1, 0.9, 0.6, 1),
        FIRE, grow(60, 150), speed=(250, 700), drag=0.09, spin=2.0, max_particles=128)
    add("ShotSmoke", "smoke.png", "normal", 300, 0.7, 0.04, (0.3, 0.6), (0.8, 0.8, 0.82, 0.7),
        fade((0.75, 0.75, 0.78), 0.7), grow(16, 50), speed=(40, 120), accel=(0, 4), max_particles=32)
    add("HomingTrail", "soft_dot.png", "additive", 300, 120.0, 120.0, (0.25, 0.5), (0.5, 1, 1, 1),
        fade((0.3, 0.8, 1)), grow(40, 8), speed=(10, 50), turbulence=6, max_particles=256)
    add("HomingExplosion", "smoke.png", "normal", 2500, 1.2, 0.03, (0.5, 1.0), (0.8, 1, 1, 1),
        [(0.0, (0.85, 1, 1, 1)), (0.2, (0.3, 0.8, 1, 0.9)), (0.6, (0.3, 0.3, 0.4, 0.6)),
         (1.0, (0.2, 0.2, 0.25, 0))], grow(80, 200), speed=(300, 900), drag=0.09, spin=2.0,
        max_particles=160)
    add("KnockbackTrail", "soft_dot.png", "additive", 400, 1.0, 1.0, (0.2, 0.4), (1, 1, 1, 1),
        fade((1, 0.9, 0.6)), grow(50, 6), speed=(0, 30), max_particles=160)
    add("WallImpact", "star.png", "additive", 600, 0.5, 0.03, (0.2, 0.4), (1, 1, 0.8, 1),
        fade((1, 0.8, 0.4)), grow(40, 12), speed=(200, 500), spin=6.0, max_particles=48)
    add("DamageSmoke", "smoke.png", "normal", 120, 1.2, 0.3, (0.8, 1.2), (0.3, 0.3, 0.32, 0.7),
        fade((0.25, 0.25, 0.27), 0.7), grow(24, 90), speed=(40, 90), direction=((-0.3, 0.6), (0.3, 1)),
        turbulence=5, max_particles=64)
    add("RespawnFlash", "ring.png", "additive", 400, 0.7, 0.05, (0.4, 0.6), (0.7, 1, 1, 1),
        fade((0.5, 0.9, 1)), grow(20, 260), speed=(0, 10), max_particles=32)
    add("KnockoutBurst", "star.png", "additive", 3000, 1.5, 0.05, (0.6, 1.4), (1, 0.95, 0.7, 1),
        [(0.0, (1, 1, 0.9, 1)), (0.5, (1, 0.6, 0.2, 0.8)), (1.0, (0.8, 0.2, 0.1, 0))], grow(60, 10),
        speed=(600, 1600), drag=0.04, spin=8.0, max_particles=256)
    add("ChargeGain", "soft_dot.png", "additive", 500, 0.6, 0.03, (0.3, 0.5), (0.5, 1, 1, 1),
        fade((0.5, 1, 1)), grow(30, 4), speed=(100, 250), direction=((-0.5, 0.5), (0.5, 1)), max_particles=32)
    add("UltimateReady", "star.png", "additive", 90, 1.0, 1.0, (0.5, 0.8), (1, 0.9, 0.3, 1),
        fade((1, 0.8, 0.2)), grow(36, 6), speed=(60, 140), direction=((-1, 0.2), (1, 1)),
        shape=("Circle", (60, 60)), spin=3.0, max_particles=96)
    add("BeamCharge", "soft_dot.png", "additive", 400, 0.6, 0.3, (0.3, 0.5), (1, 1, 1, 1),
        fade((0.7, 0.9, 1)), grow(8, 50), speed=(0, 20), shape=("Ring", (160, 160)), max_particles=128)
    add("BeamHit", "spark.png", "additive", 900, 0.6, 0.03, (0.2, 0.45), (1, 1, 1, 1),
        fade((0.6, 0.9, 1)), [(0.0, (60, 14)), (1.0, (12, 4))], speed=(500, 1200), align=True,
        max_particles=64)
    add("MineDeploy", "hard_dot.png", "additive", 600, 0.5, 0.04, (0.2, 0.4), (1, 0.85, 0.3, 1),
        fade((1, 0.7, 0.2)), grow(24, 4), speed=(150, 400), max_particles=48)
    # Red where a rocket's blast is orange, so the two read apart.
    add("MineExplosion", "smoke.png", "normal", 1800, 1.0, 0.03, (0.35, 0.8), (1, 1, 0.6, 1),
        MINE_FIRE, grow(50, 130), speed=(250, 650), drag=0.09, spin=2.0, max_particles=128)
    # The sniper's brawler vanishes into its reticle: a ring closing in on it.
    add("SniperVanish", "ring.png", "additive", 360, 0.3, 0.05, (0.3, 0.45), (1, 0.45, 0.45, 1),
        fade((1, 0.35, 0.35)), grow(150, 8), speed=(0, 10), max_particles=32)
    add("SniperHit", "spark.png", "additive", 1500, 0.8, 0.04, (0.3, 0.6), (1, 1, 1, 1),
        fade((1, 0.4, 0.4)), [(0.0, (80, 16)), (1.0, (16, 4))], speed=(600, 1500), align=True,
        max_particles=128)
    for i, (r, g, b) in enumerate(PLAYER, 1):
        add("ConfettiP%d" % i, "confetti.png", "normal", 90, 5.0, 5.0, (2.5, 4.0), (r, g, b, 1),
            [(0.0, (r, g, b, 1)), (0.8, (r, g, b, 1)), (1.0, (r, g, b, 0))], grow(22, 18),
            speed=(60, 200), direction=((-1, -0.2), (1, 0.4)), accel=(0, -5), drag=0.02,
            shape=("Box", (140, 20)), spin=6.0, max_particles=400, destroy=False)
    return E


def write_all(root):
    so = os.path.join(root, "SaveObjects")
    dump(os.path.join(so, "TextureAliases.json"), alias_list())
    dump(os.path.join(so, "PhysicsAttributes.json"), {"Gravity Rate": f32(2500.0)})
    dump(os.path.join(so, "DesignValue.txt"), design_values())
    dump(os.path.join(so, "ParticleNames.json"), {"nameList": NAMES})
    for name, e in particle_effects().items():
        dump(os.path.join(so, "Particles", name + ".json"), e)
    for name, s in sprite_assets().items():
        dump(os.path.join(root, "SpriteData", name), s)
