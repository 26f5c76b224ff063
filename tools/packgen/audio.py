"""Sound effects, music loops and the announcer, synthesised here (voices by
espeak-ng), plus the banks that name them by event path."""
import array
import json
import math
import os
import random
import shutil
import subprocess
import tempfile
import wave

RATE = 22050
TAU = 2 * math.pi


def zeros(sec):
    return [0.0] * int(sec * RATE)


def add(buf, src, at=0.0, gain=1.0, wrap=False):
    i0 = int(at * RATE)
    n = len(buf)
    for i, v in enumerate(src):
        j = i0 + i
        if j >= n:
            if not wrap:
                break
            j %= n
        buf[j] += v * gain


def env(n, attack, release, curve=1.0):
    a = max(1, int(attack * RATE))
    out = []
    for i in range(n):
        e = min(1.0, i / a)
        t = i / max(1, n - 1)
        e *= (1 - t) ** curve if release else 1.0
        out.append(e)
    return out


def tone(freq, sec, shape="sine", vol=1.0, attack=0.005, curve=1.0, sweep=None, seed=0):
    n = int(sec * RATE)
    e = env(n, attack, True, curve)
    out = []
    ph = 0.0
    for i in range(n):
        f = freq if sweep is None else freq + (sweep - freq) * (i / n)
        ph += f / RATE
        x = ph % 1.0
        if shape == "sine":
            s = math.sin(TAU * x)
        elif shape == "square":
            s = 1.0 if x < 0.5 else -1.0
        elif shape == "saw":
            s = 2 * x - 1
        else:  # triangle
            s = 4 * abs(x - 0.5) - 1
        out.append(s * e[i] * vol)
    return out


def noise(sec, vol=1.0, attack=0.002, curve=1.0, cutoff=1.0, seed=1, hp=False):
    rnd = random.Random(seed)
    n = int(sec * RATE)
    e = env(n, attack, True, curve)
    out, lp = [], 0.0
    for i in range(n):
        w = rnd.uniform(-1, 1)
        lp += (w - lp) * cutoff
        out.append((w - lp if hp else lp) * e[i] * vol)
    return out


def lowpass(buf, k):
    out, lp = [], 0.0
    for v in buf:
        lp += (v - lp) * k
        out.append(lp)
    return out


def mixdown(*parts):
    n = max(len(p) for p in parts)
    out = [0.0] * n
    for p in parts:
        for i, v in enumerate(p):
            out[i] += v
    return out


def normalize(buf, peak=0.85):
    m = max(1e-9, max(abs(v) for v in buf))
    return [v * peak / m for v in buf]


def write_wav(path, buf):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    a = array.array("h", (int(max(-1.0, min(1.0, v)) * 32767) for v in buf))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(a.tobytes())


def read_wav(path):
    with wave.open(path, "rb") as w:
        assert w.getsampwidth() == 2 and w.getnchannels() == 1
        rate = w.getframerate()
        a = array.array("h")
        a.frombytes(w.readframes(w.getnframes()))
    buf = [v / 32768.0 for v in a]
    if rate != RATE:  # plain linear resample
        ratio = rate / RATE
        buf = [buf[min(len(buf) - 1, int(i * ratio))] for i in range(int(len(buf) / ratio))]
    return buf


def trim(buf, thresh=0.01):
    i0 = next((i for i, v in enumerate(buf) if abs(v) > thresh), 0)
    i1 = len(buf) - next((i for i, v in enumerate(reversed(buf)) if abs(v) > thresh), 0)
    return buf[i0:i1]


# ---------------------------------------------------------------- effects
def sfx():
    S = {}
    S["menu_back"] = normalize(mixdown(tone(660, 0.09, "square", 0.3, curve=2),
                                       [0] * int(0.05 * RATE) + tone(440, 0.1, "square", 0.3, curve=2)), 0.5)
    S["menu_highlight"] = normalize(tone(1320, 0.05, "triangle", 1, curve=3), 0.4)
    S["menu_select"] = normalize(mixdown(tone(660, 0.08, "square", 0.3, curve=2),
                                         [0] * int(0.06 * RATE) + tone(990, 0.14, "square", 0.3, curve=2)), 0.55)
    S["player_steam"] = normalize(noise(0.45, 1, 0.03, 1.5, 0.5, seed=3, hp=True), 0.45)
    S["player_hit"] = normalize(mixdown(tone(140, 0.25, "sine", 1, sweep=60, curve=2),
                                        noise(0.15, 0.6, curve=3, cutoff=0.3, seed=4),
                                        tone(910, 0.2, "square", 0.12, curve=3),
                                        tone(1370, 0.2, "triangle", 0.15, curve=3)), 0.8)
    S["player_jump"] = normalize(mixdown(noise(0.32, 1, 0.02, 1.5, 0.25, seed=5),
                                         tone(180, 0.3, "triangle", 0.5, sweep=420, curve=2)), 0.6)
    S["player_landing"] = normalize(mixdown(tone(90, 0.2, "sine", 1, sweep=45, curve=2),
                                            noise(0.12, 0.5, curve=3, cutoff=0.15, seed=6)), 0.65)
    S["player_walking"] = normalize(mixdown(tone(2200, 0.04, "square", 0.15, curve=4),
                                            tone(120, 0.08, "sine", 1, sweep=70, curve=3),
                                            noise(0.06, 0.4, curve=4, cutoff=0.4, seed=7)), 0.35)
    boom = mixdown(noise(1.1, 1, 0.002, 2.5, 0.08, seed=8), noise(0.4, 0.6, 0.001, 3, 0.6, seed=9),
                   tone(70, 0.8, "sine", 0.9, sweep=30, curve=2))
    S["rocket_hit"] = normalize(boom, 0.9)
    S["rocket_fire"] = normalize(mixdown(noise(0.4, 1, 0.003, 2, 0.35, seed=10),
                                         tone(220, 0.3, "saw", 0.3, sweep=90, curve=2)), 0.7)
    # Restarted every frame while a rocket flies: no attack, a steady hiss
    # and hum from the first sample, so restarts join without clicks.
    n = int(0.6 * RATE)
    hiss = noise(0.6, 1, 0.0, 0.0, 0.35, seed=11)
    hum = [math.sin(TAU * 95 * i / RATE) * 0.35 for i in range(n)]
    tr = [(hiss[i] + hum[i]) * (1.0 if i < n - 1100 else (n - i) / 1100) for i in range(n)]
    S["rocket_travel"] = normalize(tr, 0.35)
    whistle = []
    for i in range(int(4.0 * RATE)):
        t = i / RATE
        f = 700 + 120 * math.sin(TAU * 3 * t)
        whistle.append(math.sin(TAU * f * t) * 0.3 * min(1, t * 10) * min(1, (4 - t) * 2))
    S["rocket_boi"] = normalize(mixdown(whistle, noise(4.0, 0.5, 0.05, 0.3, 0.3, seed=12)), 0.5)
    laser = []
    for i in range(int(2.4 * RATE)):
        t = i / RATE
        f = 110 + 60 * min(1, t / 0.6)
        s = math.sin(TAU * f * t) + 0.5 * math.sin(TAU * f * 2.01 * t) + 0.3 * (1 if (f * t) % 1 < 0.5 else -1)
        laser.append(s * min(1, t * 4) * (1 if t < 2.1 else (2.4 - t) / 0.3))
    S["special_lazer"] = normalize(mixdown(laser, noise(2.4, 0.3, 0.3, 0.2, 0.5, seed=13, hp=True)), 0.7)
    S["timer"] = normalize(mixdown(tone(1760, 0.12, "sine", 1, curve=3), tone(880, 0.12, "triangle", 0.4, curve=3)), 0.6)
    return S


# ---------------------------------------------------------------- music
NOTE = {n: i for i, n in enumerate(["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"])}


def hz(name, octave):
    return 440.0 * 2 ** ((NOTE[name] + 12 * (octave - 4) - 9) / 12)


def kick():
    return tone(110, 0.22, "sine", 1.0, 0.001, 2, sweep=38)


def snare(seed):
    return mixdown(noise(0.16, 0.7, 0.001, 2, 0.7, seed=seed), tone(190, 0.1, "triangle", 0.4, curve=2))


def hat(seed):
    return noise(0.04, 0.35, 0.001, 2, 0.9, seed=seed, hp=True)


def song(bpm, chords, bars_per_chord, style, seed):
    """chords: list of (root note, octave, minor?); style picks the parts."""
    rnd = random.Random(seed)
    beat = 60.0 / bpm
    bar = 4 * beat
    length = bar * bars_per_chord * len(chords)
    buf = zeros(length)
    for ci, (root, octv, minor) in enumerate(chords):
        r = hz(root, octv)
        third = r * (2 ** ((3 if minor else 4) / 12))
        fifth = r * (2 ** (7 / 12))
        for b in range(bars_per_chord):
            t0 = (ci * bars_per_chord + b) * bar
            # pad
            if style in ("menu", "outro", "splash", "hangar"):
                for f in (r * 2, third * 2, fifth * 2):
                    add(buf, tone(f, bar, "sine", 0.12, 0.2, 0.3), t0, wrap=True)
                    add(buf, tone(f * 1.003, bar, "triangle", 0.05, 0.2, 0.3), t0, wrap=True)
            # bass
            steps = 8 if style in ("battle", "hangar") else 4
            for s in range(steps):
                f = r / 2 if s % 4 != 3 else fifth / 2
                add(buf, tone(f, bar / steps * 0.9, "saw", 0.22 if style == "battle" else 0.16, 0.005, 1.2),
                    t0 + s * bar / steps, wrap=True)
            # arpeggio lead
            if style in ("battle", "menu", "hangar"):
                arp = [r * 2, third * 2, fifth * 2, r * 4, fifth * 2, third * 2, r * 2, fifth]
                n16 = 16 if style == "battle" else 8
                for s in range(n16):
                    f = arp[(s + b) % len(arp)]
                    vol = 0.09 if style == "battle" else 0.07
                    add(buf, tone(f, bar / n16 * 0.8, "square", vol, 0.002, 2), t0 + s * bar / n16, wrap=True)
            if style == "outro":
                for s, f in enumerate((r * 2, third * 2, fifth * 2, r * 4)):
                    add(buf, tone(f, beat * 0.9, "triangle", 0.12, 0.01, 1.5), t0 + s * beat, wrap=True)
            # drums
            if style in ("battle", "hangar", "menu"):
                for s in range(4):
                    if style == "battle" or s in (0, 2):
                        add(buf, kick(), t0 + s * beat, 0.8, wrap=True)
                    if s in (1, 3):
                        add(buf, snare(rnd.randint(0, 99)), t0 + s * beat, 0.5, wrap=True)
                for s in range(8):
                    add(buf, hat(rnd.randint(0, 99)), t0 + s * beat / 2, 0.6 if s % 2 else 0.3, wrap=True)
            if style == "splash" and b == 0:
                add(buf, kick(), t0, 0.7, wrap=True)
    return normalize(buf, 0.7)


def music():
    Am, F, C, G, Dm, E = ("A", 3, True), ("F", 3, False), ("C", 3, False), ("G", 3, False), ("D", 3, True), \
        ("E", 3, False)
    return {
        "music_level": song(140, [Am, F, C, G, Am, F, Dm, E], 1, "battle", 21),
        "music_level_outro": song(96, [C, G, Am, F], 1, "outro", 22),
        "music_mainmenu": song(110, [Dm, ("A#", 2, False), F, C], 1, "menu", 23),
        "music_splash": song(80, [C, Am], 1, "splash", 24),
        "music_hangar": song(118, [Am, Dm, ("A", 3, True), E], 1, "hangar", 25),
    }


# ---------------------------------------------------------------- announcer
VOICES = ["en-us+m3", "en-us+m1", "en+m3", "en-us+m7", "en+m1", "en-us+m4", "en+m2", "en-us+m2", "en+m4"]
INTROS = ["Get ready!", "Fighters, get ready!", "Prepare to rumble!", "Launchers up!", "Get ready to blast!",
          "Arena online!", "Rockets ready!", "Here we go!", "Brace yourselves!"]
COUNT_AT = {"Battle_Starts": 0.0, "3": 1.8, "2": 2.8, "1": 3.8, "Battle": 4.8}


def speak(text, voice, workdir, pitch=40, speed=150):
    path = os.path.join(workdir, "say.wav")
    subprocess.run(["espeak-ng", "-v", voice, "-p", str(pitch), "-s", str(speed), "-w", path, text],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return robot(trim(read_wav(path)))


def robot(buf):
    """A metallic announcer: a little ring modulation and a short echo."""
    out = [v * (0.8 + 0.2 * math.sin(TAU * 60 * i / RATE)) for i, v in enumerate(buf)]
    d = int(0.07 * RATE)
    out += [0.0] * d
    for i in range(len(out) - 1, d - 1, -1):
        out[i] += out[i - d] * 0.3
    return out


def voice_lines(workdir):
    V = {}
    for k in range(9):
        voice = VOICES[k]
        buf = zeros(6.0)
        add(buf, speak(INTROS[k], voice, workdir, 35 + k * 3), COUNT_AT["Battle_Starts"] + 0.05)
        for word, key in (("Three!", "3"), ("Two!", "2"), ("One!", "1"), ("Battle!", "Battle")):
            add(buf, speak(word, voice, workdir, 35 + k * 3, 140), COUNT_AT[key])
        V["game_starting_%d" % (k + 1)] = normalize(buf, 0.9)
    V["game_over"] = normalize(speak("Game over!", VOICES[0], workdir, 30, 130), 0.9)
    V["mid_game"] = normalize(speak("Knocked out!", VOICES[0], workdir, 45, 160), 0.9)
    V["game_exit"] = normalize(speak("See you next time, fighter!", VOICES[0], workdir, 40, 150), 0.9)
    for p, txt in enumerate(["Player one wins!", "Player two wins!", "Player three wins!", "Player four wins!",
                             "It's a tie!"], 1):
        V["winner_%d" % p] = normalize(speak(txt, VOICES[0], workdir, 40, 140), 0.9)
    return V


# ---------------------------------------------------------------- banks
def ev(path, clips, loop=False, volume=1.0, fade_out=0.0, params=None, clip_param=None, switch=False):
    e = {"path": path, "loop": loop, "volume": volume, "fadeOut": fade_out}
    if params:
        e["parameters"] = params
    if clip_param:
        e["clipParameter"] = clip_param
    if switch:
        e["switchWhilePlaying"] = True
    e["clips"] = clips
    return e


def clip(name, markers=None):
    c = {"file": "Audio/%s.wav" % name}
    if markers:
        c["markers"] = [{"name": n, "time": t} for n, t in markers]
    return c


def banks():
    sfx_events = [
        ev("event:/SFX/Menu/menu_Back", [clip("SFX/menu_back")], volume=0.8),
        ev("event:/SFX/Menu/menu_Highlight", [clip("SFX/menu_highlight")], volume=0.7),
        ev("event:/SFX/Menu/menu_Select", [clip("SFX/menu_select")], volume=0.8),
        ev("event:/SFX/Movement/player_Steam", [clip("SFX/player_steam")], volume=0.6, fade_out=0.1),
        ev("event:/SFX/Movement/player_Hit", [clip("SFX/player_hit")], volume=0.9),
        ev("event:/SFX/Movement/player_Jump", [clip("SFX/player_jump")], volume=0.7),
        ev("event:/SFX/Movement/player_Landing", [clip("SFX/player_landing")], volume=0.7),
        ev("event:/SFX/Movement/player_Walking", [clip("SFX/player_walking")], volume=0.5),
        ev("event:/SFX/Rocket/rocket_Hit", [clip("SFX/rocket_hit")], volume=1.0),
        ev("event:/SFX/Rocket/rocket_Fire", [clip("SFX/rocket_fire")], volume=0.85),
        ev("event:/SFX/Rocket/rocket_Travel", [clip("SFX/rocket_travel")], volume=0.5, fade_out=0.05),
        ev("event:/SFX/Ingame/Rocket Boi", [clip("SFX/rocket_boi")], volume=0.7, fade_out=0.2),
        ev("event:/SFX/Ingame/Special_Lazer", [clip("SFX/special_lazer")], volume=0.85, fade_out=0.2),
        ev("event:/SFX/Ingame/Timer", [clip("SFX/timer")], volume=0.8),
    ]
    music_events = [
        ev("event:/Music/Level/music_Level", [clip("Music/music_level"), clip("Music/music_level_outro")],
           loop=True, volume=0.7, fade_out=1.0,
           params=[{"name": "GameOver", "min": 0, "max": 1, "default": 0}], clip_param="GameOver", switch=True),
        ev("event:/Music/Main Menu/music_MainMenu", [clip("Music/music_mainmenu")], loop=True, volume=0.7,
           fade_out=0.8),
        ev("event:/Music/Splash Screen/SplashScreen", [clip("Music/music_splash")], loop=True, volume=0.7,
           fade_out=0.8),
        ev("event:/Music/Hangar/Hangar", [clip("Music/music_hangar")], loop=True, volume=0.7, fade_out=0.8),
    ]
    markers = sorted(COUNT_AT.items(), key=lambda kv: kv[1])
    vo_events = [
        ev("event:/SFX/VO/Game Starting", [clip("VO/game_starting_%d" % k, markers) for k in range(1, 10)],
           params=[{"name": "Clip Select", "min": 1, "max": 9, "default": 1}], clip_param="Clip Select"),
        ev("event:/SFX/VO/Game over", [clip("VO/game_over")]),
        ev("event:/SFX/VO/Mid Game", [clip("VO/mid_game")], volume=0.9),
        ev("event:/SFX/VO/Winner screen", [clip("VO/winner_%d" % p) for p in range(1, 6)],
           params=[{"name": "player x", "min": 1, "max": 5, "default": 1}], clip_param="player x"),
        ev("event:/SFX/VO/GameExit", [clip("VO/game_exit")]),
    ]
    return {"Master": sfx_events, "Music": music_events, "Voice": vo_events}


def write_banks(root):
    bd = os.path.join(root, "Banks")
    os.makedirs(bd, exist_ok=True)
    for name, events in banks().items():
        with open(os.path.join(bd, name + ".bank"), "w", newline="\n") as f:
            f.write(json.dumps({"name": name, "events": events}, indent=4))


def write_all(root, with_voice=True):
    ad = os.path.join(root, "Audio")
    for name, buf in sfx().items():
        write_wav(os.path.join(ad, "SFX", name + ".wav"), buf)
    for name, buf in music().items():
        write_wav(os.path.join(ad, "Music", name + ".wav"), buf)
    if with_voice:
        work = tempfile.mkdtemp(prefix="blastovar-vo-")
        try:
            for name, buf in voice_lines(work).items():
                write_wav(os.path.join(ad, "VO", name + ".wav"), buf)
        finally:
            shutil.rmtree(work)
    write_banks(root)
