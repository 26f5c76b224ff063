#!/usr/bin/env python3
"""Checks the resource pack against the names the game asks for.

usage: check_pack.py RESOURCE_DIR   (exit status 0 when everything holds)
"""
import filecmp
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

REQUIRED_ALIASES = [
    "vaultTop", "vaultBottom", "VellumarkLogo", "Logo", "Best Played", "FMOD Logo", "MainMenuBackground",
    "MainMenuTitle", "HowToPlayScreen", "CreditsScreen", "LevelSelectBackground",
    "press to rumble dark", "press to rumble light", "back button", "dpad select", "left stick",
    "left trigger", "right stick", "right trigger", "pickup orb", "x button", "ready symbol",
    "unready symbol", "healthbar", "ultimate container", "dial 1", "crown", "rocket 1", "rocket 2",
    "rocket 3", "rocket 4", "reticle", "laser", "mine backplate", "mine light off", "mine light on", "glow",
    "tileset", "win plaque", "pole", "press to continue",
] + [b + s for b in ("playButton", "resumeButton", "upButton", "downButton", "goButton", "backButton", "button")
     for s in ("", "Focused", "Pressed")]

EVENT_PATHS = [
    "event:/SFX/Menu/menu_Back", "event:/SFX/Menu/menu_Highlight", "event:/SFX/Menu/menu_Select",
    "event:/SFX/Movement/player_Steam", "event:/SFX/Movement/player_Hit", "event:/SFX/Movement/player_Jump",
    "event:/SFX/Movement/player_Landing", "event:/SFX/Movement/player_Walking", "event:/SFX/Rocket/rocket_Hit",
    "event:/SFX/Rocket/rocket_Fire", "event:/SFX/Rocket/rocket_Travel", "event:/SFX/VO/Game Starting",
    "event:/SFX/VO/Game over", "event:/SFX/VO/Mid Game", "event:/SFX/VO/Winner screen",
    "event:/Music/Level/music_Level", "event:/Music/Main Menu/music_MainMenu",
    "event:/Music/Splash Screen/SplashScreen", "event:/Music/Hangar/Hangar", "event:/SFX/VO/GameExit",
    "event:/SFX/Ingame/Rocket Boi", "event:/SFX/Ingame/Special_Lazer", "event:/SFX/Ingame/Timer",
]
MUSIC = EVENT_PATHS[15:19]
MUST_END = ["event:/SFX/VO/GameExit", "event:/SFX/VO/Game over", "event:/SFX/VO/Game Starting"]

BONES = ["root", "far shoulder", "far hand", "near foot"]
ANIMATIONS = ["idle", "idle2", "Run", "arm shoot", "Jump (not broken up)", "fall", "flail", "flail3"]
SPINE = "Spine/CH_CharcterSprite_Redesign_03"

DESIGN_KEYS = [
    "RocketSpeed", "BaseRocketForce", "RocketDirectHitForceScalar", "RocketDirectHitDamage",
    "ExplosionVelocityNullifier", "RocketDistanceForceScale", "RocketDamageForceScale",
    "RocketDistanceDamageScale", "ForceScaleKnockbackDuration", "fireCoolDown", "rocketOffset", "stunDuration",
    "wallStunDuration", "landDuration", "PerpetratorTrackingTime", "BeamX", "BeamY", "DamageInBeam",
    "EndBeamDamage", "EndBeamPulse", "BeamDuration", "BeamExtraLaunchScale", "Number of Mines", "VelocityRange",
    "MineDeceleration", "MineExplosionRadius", "MineExplosionForce", "MineDamage", "HomingTurnSpeed",
    "HomingVelocityScale", "HomingExplosionRadius", "HomingExplosionForce", "SniperDamage", "SniperSpeed",
    "SniperForce", "SniperSizeScale", "SniperDuration", "MaxGroundSpeed", "GroundAcceleration",
    "GroundDeceleration", "MaxAirSpeed", "AirAcceleration", "AirDeceleration", "JumpForce", "MaxJumpSpeed",
    "pushyForce", "CameraScreenPadding", "CameraScreenPaddingOffset", "MinZoom", "MaxZoom", "DefaultZoom",
    "PlayerWeight", "CenterWeight", "CameraAnchorDistance", "CameraMoveLerpSpeed", "CameraZoomLerpSpeed",
    "Gravity", "SuperPointsPerPellet", "SuperPointThreshold",
]
USED_PARTICLES = list(range(0, 13)) + [14, 15, 16, 18, 19] + list(range(21, 31))
SPRITE_ASSETS = {"homingrocket": "spin", "beamstart": "beam", "beambody": "beam", "ultimatemeter": None,
                 "explosion": "explode", "deatheffect": "death"}


class Check:
    def __init__(self, root):
        self.root = root
        self.errors = []

    def fail(self, msg):
        self.errors.append(msg)

    def path(self, *p):
        return os.path.join(self.root, *p)

    def load_json(self, rel):
        try:
            with open(self.path(rel), encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError) as e:
            self.fail("%s: cannot be read as JSON (%s)" % (rel, e))
            return None

    # ------------------------------------------------------------------
    def every_json_parses(self):
        for d, _, files in os.walk(self.root):
            for fn in files:
                rel = os.path.relpath(os.path.join(d, fn), self.root)
                if fn.endswith((".json", ".bank")) or fn == "DesignValue.txt" or rel.startswith("SpriteData"):
                    self.load_json(rel)

    def aliases(self):
        doc = self.load_json("SaveObjects/TextureAliases.json")
        if not doc:
            return
        names = [b.get("alias") for b in doc.get("aliasList", [])]
        for b in doc.get("aliasList", []):
            if not self.is_png(os.path.join("Textures", b.get("texturePath", ""))):
                self.fail("alias %r: %r is not a PNG file" % (b.get("alias"), b.get("texturePath")))
        if len(set(names)) != len(names):
            self.fail("duplicate aliases")
        for a in REQUIRED_ALIASES:
            if a not in names:
                self.fail("missing alias %r" % a)
        for n in range(1, 8):
            self.is_png("Textures/Environment/BG_HangarMap_Layer_%02d.png" % n, report=True)
        for n in range(1, 7):
            self.is_png("Textures/Environment/BG_KorvexMap_Background_Layer%02d.png" % n, report=True)

    def is_png(self, rel, report=False):
        try:
            with open(self.path(rel), "rb") as f:
                ok = f.read(8) == b"\x89PNG\r\n\x1a\n"
        except OSError:
            ok = False
        if report and not ok:
            self.fail("%s: missing or not a PNG" % rel)
        return ok

    def banks(self):
        bank_dir = self.path("Banks")
        events = {}
        for fn in sorted(os.listdir(bank_dir)):
            if not fn.endswith(".bank"):
                self.fail("Banks/%s: every entry of Banks/ is read as a bank" % fn)
                continue
            doc = self.load_json("Banks/" + fn) or {}
            for e in doc.get("events", []):
                events[e.get("path")] = e
        for p in EVENT_PATHS:
            if p not in events:
                self.fail("event %r is in no bank" % p)
        for p, e in events.items():
            if not e.get("clips"):
                self.fail("event %r has no clip" % p)
            for c in e.get("clips", []):
                length = self.wav_seconds(c.get("file", ""))
                for m in c.get("markers", []):
                    if length is not None and not 0 <= m["time"] <= length:
                        self.fail("%s: marker %r outside the clip" % (p, m["name"]))
            cp = e.get("clipParameter")
            if cp:
                prm = [x for x in e.get("parameters", []) if x["name"] == cp]
                if not prm or prm[0]["max"] - prm[0]["min"] + 1 != len(e["clips"]):
                    self.fail("%s: parameter %r does not pick one clip per value" % (p, cp))
        self.expect_param(events, "event:/SFX/VO/Game Starting", "Clip Select", 1, 9)
        self.expect_param(events, "event:/SFX/VO/Winner screen", "player x", 1, 5)
        self.expect_param(events, "event:/Music/Level/music_Level", "GameOver", 0, 1)
        gs = events.get("event:/SFX/VO/Game Starting", {})
        for c in gs.get("clips", []):
            names = [m["name"] for m in c.get("markers", [])]
            if names != ["Battle_Starts", "3", "2", "1", "Battle"]:
                self.fail("Game Starting clip %s: markers %r" % (c.get("file"), names))
        for p in MUSIC:
            if p in events and not events[p].get("loop"):
                self.fail("%s must loop" % p)
        for p in MUST_END:
            if p in events and events[p].get("loop"):
                self.fail("%s must end on its own" % p)

    def expect_param(self, events, path, name, lo, hi):
        prm = [x for x in events.get(path, {}).get("parameters", []) if x["name"] == name]
        if not prm or (prm[0]["min"], prm[0]["max"]) != (lo, hi):
            self.fail("%s: parameter %r %d..%d missing" % (path, name, lo, hi))

    def wav_seconds(self, rel):
        if rel.startswith("Banks/") or not rel.startswith("Audio/"):
            self.fail("clip %r must lie under Audio/" % rel)
        try:
            with wave.open(self.path(rel), "rb") as w:
                if w.getsampwidth() != 2 or w.getnframes() == 0:
                    self.fail("%s: not 16-bit PCM audio" % rel)
                return w.getnframes() / w.getframerate()
        except (OSError, wave.Error, EOFError) as e:
            self.fail("clip %s unreadable (%s)" % (rel, e))
            return None

    def maps(self):
        names = []
        for fn in sorted(os.listdir(self.path("Maps"))):
            if not fn.endswith(".tmx"):
                self.fail("Maps/%s: every entry of Maps/ is read as a map" % fn)
                continue
            name = fn.split(".")[0]
            names.append(name)
            self.is_png("Textures/Environment/%sPreview.png" % name, report=True)
            try:
                m = ET.parse(self.path("Maps", fn)).getroot()
            except (OSError, ET.ParseError) as e:
                self.fail("Maps/%s: %s" % (fn, e))
                continue
            w, h = int(m.get("width")), int(m.get("height"))
            tw = int(m.get("tilewidth"))
            if w != 2.5 * tw:
                self.fail("Maps/%s: tiles and floors line up only when width is 2.5 tile widths" % fn)
            tilesets = m.findall("tileset")
            if len(tilesets) != 1 or tilesets[0].get("source") or tilesets[0].find("image") is None:
                self.fail("Maps/%s: needs one embedded tileset" % fn)
                continue
            count = int(tilesets[0].get("tilecount"))
            image = os.path.normpath(os.path.join("Maps", tilesets[0].find("image").get("source", "")))
            if not self.is_png(image):
                self.fail("Maps/%s: tileset image %s is not a PNG file" % (fn, image))
            for layer in m.findall("layer"):
                data = layer.find("data")
                if data is None or data.get("encoding") != "csv":
                    self.fail("Maps/%s: tile layers must be CSV" % fn)
                    continue
                gids = [int(x) for x in data.text.replace("\n", "").split(",") if x.strip()]
                if len(gids) != w * h or any(g < 0 or g > count for g in gids):
                    self.fail("Maps/%s: layer %s has bad tiles" % (fn, layer.get("name")))
            objs = [o for g in m.findall("objectgroup") for o in g.findall("object")]
            if not [o for o in objs if o.get("type") == "Bounds"]:
                self.fail("Maps/%s: no Bounds object" % fn)
            spawns = sorted(o.get("name") for o in objs if o.get("type") == "SpawnPoint")
            if spawns != ["1", "2", "3", "4"]:
                self.fail("Maps/%s: spawn points %r, want 1 to 4" % (fn, spawns))
            self.tiled_renders(fn, w * tw, h * int(m.get("tileheight")))
        for must in ("RegistrationLevel", "Korvex"):
            if must not in names:
                self.fail("map %s missing" % must)
        if len([n for n in names if n != "RegistrationLevel"]) < 3:
            self.fail("fewer than three arenas")

    def tiled_renders(self, fn, width, height):
        """The Tiled editor's own renderer, when installed, must open the map and draw all of it.

        Without it the maps go unchecked by Tiled: a note says so, and a run that requires the
        editor (BLASTOVAR_REQUIRE_TILED=1, as ./test.sh sets) fails instead."""
        if not shutil.which("tmxrasterizer"):
            if os.environ.get("BLASTOVAR_REQUIRE_TILED") == "1":
                self.fail("Maps/%s: tmxrasterizer (Debian package tiled) is missing, and the run requires it" % fn)
            else:
                print("note: tmxrasterizer (Debian package tiled) is missing: Maps/%s not drawn by Tiled" % fn)
            return
        with tempfile.TemporaryDirectory() as tmp:
            picture = os.path.join(tmp, "map.png")
            env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
            try:
                done = subprocess.run(["tmxrasterizer", self.path("Maps", fn), picture], env=env, capture_output=True,
                                      text=True, timeout=120)
            except (OSError, subprocess.TimeoutExpired) as e:
                self.fail("Maps/%s: tmxrasterizer did not run (%s)" % (fn, e))
                return
            if done.returncode != 0:
                said = [ln for ln in done.stderr.splitlines() if ln.strip() and not ln.startswith("QStandardPaths")]
                self.fail("Maps/%s: Tiled cannot open it: %s" % (fn, "; ".join(said[-3:])))
                return
            try:
                with open(picture, "rb") as f:
                    header = f.read(24)
            except OSError:
                header = b""
            if header[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", header[16:24]) != (width, height):
                self.fail("Maps/%s: Tiled did not draw it whole" % fn)

    def skeleton(self):
        sk = self.load_json(SPINE + ".json")
        if not sk:
            return
        bones = [b["name"] for b in sk.get("bones", [])]
        for b in BONES:
            if b not in bones:
                self.fail("skeleton lacks bone %r" % b)
        seen = set()
        for b in sk.get("bones", []):
            if b.get("parent") is not None and b["parent"] not in seen:
                self.fail("bone %r listed before its parent" % b["name"])
            seen.add(b["name"])
        anims = sk.get("animations", {})
        for a in ANIMATIONS:
            if a not in anims:
                self.fail("skeleton lacks animation %r" % a)
        if not anims.get("Run", {}).get("events"):
            self.fail("\"Run\" has no footstep event keys")
        shoulder_down = {"far elbow", "far hand"}
        if set(anims.get("arm shoot", {}).get("bones", {})) - shoulder_down:
            self.fail("\"arm shoot\" keys bones outside the arm below the shoulder")
        try:
            with open(self.path(SPINE + ".atlas")) as f:
                lines = f.read().split("\n")
        except OSError:
            self.fail("atlas missing")
            return
        pages = [ln for ln in lines if ln.endswith(".png")]
        if len(pages) != 1:
            self.fail("the atlas must have exactly one page")
        else:
            self.is_png(os.path.join("Spine", pages[0]), report=True)
        regions = {ln for ln in lines if ln and not ln.startswith(" ") and ":" not in ln and not ln.endswith(".png")}
        for skin in sk.get("skins", []):
            for slot, atts in skin.get("attachments", {}).items():
                for an, att in atts.items():
                    if att.get("path", att.get("name", an)) not in regions:
                        self.fail("attachment %s/%s has no atlas region" % (slot, an))

    def data_files(self):
        dv = self.load_json("SaveObjects/DesignValue.txt") or {}
        if list(dv) != DESIGN_KEYS:
            self.fail("DesignValue.txt keys differ from the 59 designer values in order")
        for k in ("RocketDistanceForceScale", "RocketDamageForceScale", "RocketDistanceDamageScale",
                  "ForceScaleKnockbackDuration"):
            pts = dv.get(k, {}).get("dataPoints", [])
            idx = [p["index"] for p in pts]
            if not pts or idx != sorted(idx):
                self.fail("curve %s must be non-empty and ascending" % k)
        phys = self.load_json("SaveObjects/PhysicsAttributes.json") or {}
        if not phys.get("Gravity Rate"):
            self.fail("PhysicsAttributes.json lacks a gravity rate")
        names = (self.load_json("SaveObjects/ParticleNames.json") or {}).get("nameList", [])
        if len(names) != 31:
            self.fail("ParticleNames.json must list 31 names")
            return
        for i in USED_PARTICLES:
            if not names[i]:
                self.fail("particle %d has no name" % i)
        for n in filter(None, names):
            self.particle(n)
        for name, anim in SPRITE_ASSETS.items():
            doc = self.load_json("SpriteData/" + name) or {}
            anims = [a["name"] for a in doc.get("animations", [])]
            if anim and anim not in anims:
                self.fail("SpriteData/%s lacks animation %r" % (name, anim))
            if name == "ultimatemeter" and doc.get("spriteData", {}).get("spriteSheet", {}).get("frameNumber") != 4:
                self.fail("ultimatemeter needs 4 cells")
        for f in ("fonts/Borg.ttf", "fonts/TickingTimebombBB.ttf"):
            if not os.path.isfile(self.path(f)):
                self.fail("%s missing" % f)

    def particle(self, name):
        rel = "SaveObjects/Particles/%s.json" % name
        doc = self.load_json(rel)
        if not doc:
            return
        if doc.get("Name") != name or len(doc.get("Modules", [])) != 26:
            self.fail("%s: wrong name or not 26 module slots" % rel)
            return
        # The loader pre-scans lines: modules open on a 9-character line,
        # empty slots (but the last) on an 11-character one.
        with open(self.path(rel), encoding="utf-8") as f:
            lines = f.read().split("\n")
        opened = sum(1 for ln in lines if len(ln) == 9 and ln[8] == "{")
        empty = sum(1 for ln in lines if len(ln) == 11 and ln[8] == "{")
        mods = doc["Modules"]
        if opened != sum(1 for m in mods if m) or empty != sum(1 for m in mods[:-1] if not m):
            self.fail("%s: module lines do not follow the pretty layout" % rel)
        tex = mods[0].get("TextureFileName", "")
        if not self.is_png("Textures/VFX/" + tex):
            self.fail("%s: texture %r not under Textures/VFX/" % (rel, tex))

    def deterministic(self):
        """Regenerates the cheap parts and compares bytes with the pack."""
        from packgen import data, maps, textures
        with tempfile.TemporaryDirectory() as tmp:
            data.write_all(tmp)
            maps.write_all(tmp)
            made = textures.write_all(tmp, only={"dial 1", "crown", "rocket 2"})
            files = [os.path.relpath(os.path.join(d, f), tmp) for d, _, fs in os.walk(tmp) for f in fs]
            for rel in files:
                if not os.path.isfile(self.path(rel)) or not filecmp.cmp(os.path.join(tmp, rel), self.path(rel),
                                                                          shallow=False):
                    self.fail("%s differs from a fresh run of the generator" % rel)
            if len(made) != 3:
                self.fail("texture subset not regenerated")

    def run(self):
        for step in (self.every_json_parses, self.aliases, self.banks, self.maps, self.skeleton,
                     self.data_files, self.deterministic):
            try:
                step()
            except Exception as e:  # a broken pack must report, not crash the check
                self.fail("%s: %s: %s" % (step.__name__, type(e).__name__, e))
        return self.errors


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    errors = Check(os.path.abspath(sys.argv[1])).run()
    for e in errors:
        print("FAIL:", e)
    print("resource pack: %d problem(s)" % len(errors))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
