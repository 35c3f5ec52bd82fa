#!/usr/bin/env python3
"""Draws the main window's artwork: every SVG the panels load, and the few PNG files the
skin reads as rasters, generated here from the same shapes. Run from the repository root:

    tools/art/make_skin_art.py

Colours are written as #rrggbb; accent parts use #60b1d6 (lighter #66e2ff, darker
#408096) so the palette rewrite turns them into the palette in force."""
import os
import re
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources")
VEC = "ResSkin/res/res_skin/vectorial/"

ACCENT = "#60b1d6"
ACCENT_LIGHT = "#66e2ff"
ACCENT_DARK = "#408096"
FONT = "Roboto"

# Looks of a plain button face: background, border, ink.
LOOKS = {
    "normal": ("#262626", "#3a3a3a", "#b3b3b3"),
    "hover": ("#303030", "#4a4a4a", "#ffffff"),
    "pressed": ("#161616", "#2a2a2a", "#808080"),
    "disabled": ("#1c1c1c", "#262626", "#4c4c4c"),
    "selected": ("#1d3440", ACCENT, ACCENT_LIGHT),
    "selected_hover": ("#23404f", ACCENT_LIGHT, "#ffffff"),
    "selected_pressed": ("#142630", ACCENT_DARK, ACCENT),
}


def write(path, text):
    if not os.path.splitext(path)[1]:
        path += ".svg"
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(text)


def svg(w, h, body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n'
            f'{body}</svg>\n')


def face(w, h, look, r=2.0):
    bg, border, _ = LOOKS[look]
    return (f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="{r}" ry="{r}" '
            f'fill="{bg}" stroke="{border}" stroke-width="1"/>')


def text(w, h, label, ink, size=None, weight="bold", dy=0.0):
    size = size or max(7, min(h * 0.5, w / max(1, len(label)) * 1.45))
    return (f'<text x="{w / 2:.1f}" y="{h / 2 + size * 0.36 + dy:.1f}" font-family="{FONT}" font-size="{size:.1f}" '
            f'font-weight="{weight}" fill="{ink}" text-anchor="middle">{label}</text>')


def button(path, w, h, glyph, lit=True, looks=None, extra=""):
    """A multi-state button: one group per look, each covering the whole view box."""
    looks = looks or (["normal", "hover", "pressed"] + (["selected", "selected_hover", "selected_pressed"] if lit else []))
    body = ""
    for look in looks:
        ink = LOOKS[look][2]
        body += f'<g id="{look}">{face(w, h, look)}{glyph(w, h, ink, look)}</g>\n'
    write(path, svg(w, h, body + extra))


def label_glyph(label, size=None):
    return lambda w, h, ink, look: text(w, h, label, ink, size)


def path_glyph(d, scale_to=None):
    def g(w, h, ink, look):
        return f'<path d="{d(w, h)}" fill="{ink}"/>'
    return g


def stroke_glyph(d, width=1.5):
    def g(w, h, ink, look):
        return f'<path d="{d(w, h)}" fill="none" stroke="{ink}" stroke-width="{width}" stroke-linecap="round" stroke-linejoin="round"/>'
    return g


def tri_right(w, h, s=0.32):
    cx, cy, r = w / 2, h / 2, min(w, h) * s
    return f"M{cx - r * 0.8:.1f},{cy - r:.1f} L{cx + r:.1f},{cy:.1f} L{cx - r * 0.8:.1f},{cy + r:.1f} Z"


def tri_left(w, h, s=0.32):
    cx, cy, r = w / 2, h / 2, min(w, h) * s
    return f"M{cx + r * 0.8:.1f},{cy - r:.1f} L{cx - r:.1f},{cy:.1f} L{cx + r * 0.8:.1f},{cy + r:.1f} Z"


def play_glyph(w, h, ink, look):
    cx, cy = w / 2, h / 2
    return (f'<path d="M{cx - 9:.1f},{cy - 5} L{cx - 2:.1f},{cy} L{cx - 9:.1f},{cy + 5} Z" fill="{ink}"/>'
            f'<rect x="{cx + 1:.1f}" y="{cy - 5}" width="2.5" height="10" fill="{ink}"/>'
            f'<rect x="{cx + 5.5:.1f}" y="{cy - 5}" width="2.5" height="10" fill="{ink}"/>')


def circle_glyph(colour_on):
    def g(w, h, ink, look):
        fill = colour_on if look.startswith("selected") else ink
        return f'<circle cx="{w / 2}" cy="{h / 2}" r="{min(w, h) * 0.28:.1f}" fill="{fill}"/>'
    return g


def colour_box(path, w, h, label):
    """Check boxes of the mixer: a small lamp and the button draws its own label."""
    def g(w_, h_, ink, look):
        lamp = {"normal": "#3a3a3a", "hover": "#4a4a4a", "pressed": "#2a2a2a"}.get(look, None)
        if lamp is None:
            lamp = label
        return f'<rect x="2" y="2" width="{min(7, w_ - 4)}" height="{h_ - 4}" rx="1" fill="{lamp}"/>'
    button(path, w, h, g)


def meter(path, w, h, horizontal=True, over=True):
    """Linear meter: unlit track, lit track, over-level, and their segmented forms."""
    def bar(fill, segmented):
        if not segmented:
            return f'<rect x="0" y="0" width="{w}" height="{h}" fill="{fill}"/>'
        parts = ""
        if horizontal:
            step = 4
            for x in range(0, w, step):
                parts += f'<rect x="{x}" y="0" width="{min(3, w - x)}" height="{h}" fill="{fill}"/>'
        else:
            step = 4
            for y in range(0, h, step):
                parts += f'<rect x="0" y="{y}" width="{w}" height="{min(3, h - y)}" fill="{fill}"/>'
        return parts
    grad_dir = 'x1="0" y1="0" x2="1" y2="0"' if horizontal else 'x1="0" y1="1" x2="0" y2="0"'
    body = (f'<defs><linearGradient id="lit" {grad_dir}><stop offset="0" stop-color="#3a8f5a"/>'
            f'<stop offset="0.75" stop-color="#7fc241"/><stop offset="1" stop-color="#e0b23a"/></linearGradient></defs>\n')
    body += f'<g id="normal">{bar("#2b2b2b", False)}</g>\n'
    body += f'<g id="selected">{bar("url(#lit)", False)}</g>\n'
    if over:
        body += f'<g id="pressed">{bar("#c1272d", False)}</g>\n'
    body += f'<g id="normal_segmented">{bar("#2b2b2b", True)}</g>\n'
    body += f'<g id="selected_segmented">{bar("url(#lit)", True)}</g>\n'
    write(path, svg(w, h, body))


def slider_track(path, w, h, horizontal=False):
    if horizontal:
        groove = f'<rect x="0" y="{h / 2 - 1.5:.1f}" width="{w}" height="3" rx="1.5" fill="#111111"/>'
        sel = f'<rect x="0" y="{h / 2 - 1.5:.1f}" width="{w}" height="3" rx="1.5" fill="{ACCENT}"/>'
    else:
        ticks = "".join(f'<rect x="{2 if i % 2 == 0 else 5}" y="{4 + i * (h - 8) / 10:.1f}" width="{w - 4 if i % 2 == 0 else w - 10}" height="1" fill="#333333"/>'
                        for i in range(11))
        groove = ticks + f'<rect x="{w / 2 - 1.5:.1f}" y="2" width="3" height="{h - 4}" rx="1.5" fill="#0d0d0d"/>'
        sel = ticks + f'<rect x="{w / 2 - 1.5:.1f}" y="2" width="3" height="{h - 4}" rx="1.5" fill="{ACCENT_DARK}"/>'
    write(path, svg(w, h, f'<g id="normal">{groove}</g>\n<g id="selected">{sel}</g>\n'))


def thumb(path, w, h):
    def t(fill, line):
        return (f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="2" fill="{fill}" stroke="#0d0d0d"/>'
                f'<rect x="2" y="{h / 2 - 0.75:.1f}" width="{w - 4}" height="1.5" fill="{line}"/>')
    body = (f'<g id="normal">{t("#4a4a4a", "#d9d9d9")}</g>\n<g id="hover">{t("#565656", "#ffffff")}</g>\n'
            f'<g id="pressed">{t("#3a3a3a", ACCENT)}</g>\n<g id="shadow" opacity="0.4">{t("#4a4a4a", "#808080")}</g>\n')
    write(path, svg(w, h, body))


def logo_text(path, w, h, label, ink, accent=True):
    dot = f'<circle cx="{h * 0.5:.1f}" cy="{h / 2}" r="{h * 0.32:.1f}" fill="{ACCENT}"/>' if accent else ""
    mark = f'<path d="M{h * 0.36:.1f},{h * 0.34:.1f} L{h * 0.7:.1f},{h * 0.5:.1f} L{h * 0.36:.1f},{h * 0.66:.1f} Z" fill="#1c1c1c"/>' if accent else ""
    body = (dot + mark + f'<text x="{h * 1.15:.1f}" y="{h * 0.78:.1f}" font-family="{FONT}" font-size="{h * 0.82:.1f}" '
            f'font-weight="bold" letter-spacing="2" fill="{ink}">{label}</text>')
    write(path, svg(w, h, body))


def pictogram(path, w, h, inner):
    write(path, svg(w, h, inner))


# ---------------------------------------------------------------------------------------
# PNG writer for the raster files (solid shapes only).

def png(path, w, h, pixel):
    raw = b""
    for y in range(h):
        raw += b"\x00" + b"".join(struct.pack("BBBB", *pixel(x, y)) for x in range(w))
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)


def hexrgb(c):
    return tuple(int(c[i:i + 2], 16) for i in (1, 3, 5))


PAD_COLOURS = [("blue", "#2f6fdf"), ("cyan", "#2fc7df"), ("green", "#3fbf4f"), ("orange", "#e8842a"),
               ("pink", "#e05aa8"), ("purple", "#8a5ae0"), ("red", "#d8363a"), ("white", "#e6e6e6"),
               ("yellow", "#e6cf35")]


def browser_panel_art():
    """The library panel's buttons, switches and scroll-bar parts."""
    flat = ["normal", "hover", "pressed"]
    toggle = flat + ["disabled", "selected", "selected_hover", "selected_pressed"]
    button("browser/browser_settings", 13, 13, stroke_glyph(
        lambda w, h: "M6.5,1.5 L6.5,3 M6.5,10 L6.5,11.5 M1.5,6.5 L3,6.5 M10,6.5 L11.5,6.5 "
                     "M3,3 L4,4 M9,9 L10,10 M10,3 L9,4 M4,9 L3,10 M4.5,6.5 A2,2 0 1 0 8.5,6.5 A2,2 0 1 0 4.5,6.5", 1.1),
           looks=flat)
    button("browser/filter_search", 25, 17, stroke_glyph(
        lambda w, h: "M7,5 L18,5 L14,9.5 L14,13 L11,11.5 L11,9.5 Z", 1.2), looks=flat)
    button("browser/cell_zoomin_library", 19, 19, stroke_glyph(
        lambda w, h: "M8,5 L8,11 M5,8 L11,8 M8,3 A5,5 0 1 0 8.01,3 M11.5,11.5 L15.5,15.5", 1.4), looks=flat)
    button("browser/cell_zoomout_library", 19, 19, stroke_glyph(
        lambda w, h: "M5,8 L11,8 M8,3 A5,5 0 1 0 8.01,3 M11.5,11.5 L15.5,15.5", 1.4), looks=flat)
    button("browser/cell_list_library", 40, 19, stroke_glyph(
        lambda w, h: "M13,5.5 L27,5.5 M13,9.5 L27,9.5 M13,13.5 L27,13.5", 1.4), looks=flat)
    button("browser/cell_cover_library", 40, 19, stroke_glyph(
        lambda w, h: "M13,4 L18,4 L18,9 L13,9 Z M22,4 L27,4 L27,9 L22,9 Z M13,11 L18,11 L18,16 L13,16 Z "
                     "M22,11 L27,11 L27,16 L22,16 Z", 1.1), looks=flat)
    button("browser/info_song", 28, 28, stroke_glyph(
        lambda w, h: "M14,12 L14,20 M14,8 L14,8.5 M14,4 A10,10 0 1 0 14.01,4", 1.6), looks=toggle)
    button("browser/match_song", 28, 28, stroke_glyph(
        lambda w, h: "M6,20 L11,13 L15,17 L22,8 M18,8 L22,8 L22,12", 1.6), looks=toggle)
    button("browser/prep_song", 28, 28, stroke_glyph(
        lambda w, h: "M7,8 L17,8 M7,13 L17,13 M7,18 L13,18 M19,15 L19,21 M16,18 L22,18", 1.6), looks=toggle)
    button("browser/sunIcon", 28, 28, stroke_glyph(
        lambda w, h: "M14,4 L14,6.5 M14,21.5 L14,24 M4,14 L6.5,14 M21.5,14 L24,14 M7,7 L8.8,8.8 M19.2,19.2 L21,21 "
                     "M21,7 L19.2,8.8 M8.8,19.2 L7,21 M10,14 A4,4 0 1 0 18,14 A4,4 0 1 0 10,14", 1.5), looks=flat)
    button("browser/moonIcon", 28, 28, stroke_glyph(
        lambda w, h: "M17,6 A8,8 0 1 0 22,17 A6.5,6.5 0 0 1 17,6 Z", 1.5), looks=flat)

    # The vertical scroll bar's arrows and hover thumb are drawn by hand beside the tree's art.
    def arrow(path, d, ink):
        write(path, svg(12, 12, f'<path d="{d}" fill="{ink}"/>'))

    arrow("browser/h_scroll_left_arrow.svg", "M8,2 L3.5,6 L8,10 Z", "#808080")
    arrow("browser/h_scroll_left_hover.svg", "M8,2 L3.5,6 L8,10 Z", "#ffffff")
    arrow("browser/h_scroll_right_arrow.svg", "M4,2 L8.5,6 L4,10 Z", "#808080")
    arrow("browser/h_scroll_right_arrow_hover.svg", "M4,2 L8.5,6 L4,10 Z", "#ffffff")
    write("browser/h_scroll_bgnd.svg", svg(32, 8, '<rect x="0" y="0" width="32" height="8" fill="#121212"/>'))
    write("browser/h_scroll_thumb.svg", svg(32, 8, '<rect x="0" y="1" width="32" height="6" rx="3" fill="#3a3a3a"/>'))
    write("browser/h_scroll_thumb_hover.svg", svg(32, 8, '<rect x="0" y="1" width="32" height="6" rx="3" fill="#5a5a5a"/>'))


# Light-theme style sheets name every image with "_light" before ".svg": the browser's
# scroll bars and header arrows get copies whose greys are mirrored (dark ink on light).
BROWSER_SHEET_IMAGES = [
    "arrow_browser_down", "arrow_browser_up", "h_scroll_bgnd", "h_scroll_left_arrow", "h_scroll_left_hover",
    "h_scroll_right_arrow", "h_scroll_right_arrow_hover", "h_scroll_thumb", "h_scroll_thumb_hover", "scroll_bgnd",
    "scroll_bottom_arrow", "scroll_bottom_arrow_hover", "scroll_thumb", "scroll_thumb_hover", "scroll_top_arrow",
    "scroll_top_arrow_hover"]


def mirror_greys(text):
    def swap(match):
        r, g, b = hexrgb(match.group(0))
        if r == g == b:
            return "#%02x%02x%02x" % ((255 - r,) * 3)
        return match.group(0)
    return re.sub(r"#([0-9a-fA-F]{6})\b", swap, text)


def browser_light_variants():
    for name in BROWSER_SHEET_IMAGES:
        with open(os.path.join(ROOT, "browser", name + ".svg")) as f:
            write("browser/" + name + "_light.svg", mirror_greys(f.read()))


def keyboard_page_art():
    """The keyboard settings page: add and remove buttons, and the arrow-key pictures the
    key column draws (white on transparent; the page inverts them for the light theme)."""
    def round_button(path, glyph):
        body = (f'<circle cx="13" cy="13" r="12" fill="#191919" stroke="{ACCENT}" stroke-width="1.5"/>'
                f'<path d="{glyph}" stroke="#e6e6e6" stroke-width="2.5" stroke-linecap="round"/>')
        write(path, svg(26, 26, body))
        write(path + "_light", mirror_greys(svg(26, 26, body)))
    round_button("settings/res/settings/add_sett", "M13,7 L13,19 M7,13 L19,13")
    round_button("settings/res/settings/remove_sett", "M7,13 L19,13")

    # Solid triangles pointing right, left, down and up, at 1x and 2x.
    def arrow(direction, size):
        def px(x, y):
            u, v = (x + 0.5) / size, (y + 0.5) / size
            along, across = {"right": (u, v), "left": (1 - u, v), "open": (v, u), "up": (1 - v, u)}[direction]
            inside = 0.2 <= along <= 0.8 and abs(across - 0.5) <= (0.8 - along) * 0.5
            return (255, 255, 255, 255) if inside else (0, 0, 0, 0)
        return px
    for name, direction in [("arrow_closed", "right"), ("arrow_left", "left"), ("arrow_open", "open"),
                            ("arrow_up", "up")]:
        png(f"settings/res/{name}.png", 10, 10, arrow(direction, 10))
        png(f"settings/res/{name}@2x.png", 20, 20, arrow(direction, 20))


def main():
    # Title bar.
    button(VEC + "rec/rec", 18, 18, circle_glyph("#e0353a"))
    button(VEC + "title/midi", 22, 20, label_glyph("MIDI", 7))
    button(VEC + "title/window_view", 24, 24, stroke_glyph(
        lambda w, h: "M6,10 L6,6 L10,6 M14,6 L18,6 L18,10 M18,14 L18,18 L14,18 M10,18 L6,18 L6,14"), lit=False)
    button(VEC + "title/midi_btn", 34, 20, label_glyph("MAP", 8),
           looks=["normal", "hover", "pressed", "selected", "selected_hover", "selected_pressed"])
    button(VEC + "title/profile_menu", 23, 40, lambda w, h, ink, look:
           f'<circle cx="{w / 2}" cy="16" r="4" fill="{ink}"/><path d="M{w / 2 - 7},27 Q{w / 2},19 {w / 2 + 7},27 Z" fill="{ink}"/>')
    button(VEC + "title/ic_vjing", 38, 18, label_glyph("VJ", 9))
    for name, glyph in [
            ("profile_settings", '<circle cx="12" cy="12" r="4" fill="none" stroke="#ffffff" stroke-width="2"/>'
                                 '<path d="M12,2 L12,6 M12,18 L12,22 M2,12 L6,12 M18,12 L22,12" stroke="#ffffff" stroke-width="2"/>'),
            ("profile_academy", '<path d="M2,9 L12,4 L22,9 L12,14 Z" fill="#ffffff"/><path d="M6,11 L6,17 Q12,20 18,17 L18,11" fill="none" stroke="#ffffff" stroke-width="2"/>'),
            ("profile_help", '<circle cx="12" cy="12" r="9" fill="none" stroke="#ffffff" stroke-width="2"/>'
                             f'<text x="12" y="16.5" font-family="{FONT}" font-size="12" font-weight="bold" fill="#ffffff" text-anchor="middle">?</text>'),
            ("profile_kb", '<path d="M5,3 L15,3 L19,7 L19,21 L5,21 Z" fill="none" stroke="#ffffff" stroke-width="2"/><path d="M8,11 L16,11 M8,15 L16,15" stroke="#ffffff" stroke-width="2"/>'),
            ("profile_support", '<path d="M3,5 L21,5 L21,17 L9,17 L4,21 L4,17 L3,17 Z" fill="none" stroke="#ffffff" stroke-width="2"/>')]:
        pictogram(VEC + "title/" + name, 24, 24, glyph)
    meter(VEC + "title/vol_slider", 69, 5)
    meter(VEC + "title/cpu_slider", 48, 6, over=False)
    meter(VEC + "mixer/level", 4, 200, horizontal=False)
    write(VEC + "title/battery.svg", svg(25, 13,
        '<g id="normal"><rect x="0.5" y="0.5" width="21" height="12" rx="2" fill="#1c1c1c" stroke="#808080"/>'
        '<rect x="22" y="4" width="3" height="5" fill="#808080"/></g>\n'
        f'<g id="selected"><rect x="2" y="2" width="18" height="9" fill="{ACCENT}"/></g>\n'
        '<g id="pressed"><rect x="2" y="2" width="18" height="9" fill="#c1272d"/></g>\n'))
    logo_text(VEC + "title/quvara_logo", 153, 23, "QUVARA", "#e6e6e6")
    logo_text(VEC + "title/quvara_logo_light", 153, 23, "QUVARA", "#1c1c1c")

    # Waveform zoom.
    button(VEC + "waveform/zoom_in", 22, 22, stroke_glyph(lambda w, h: "M6,11 L16,11 M11,6 L11,16", 2), lit=False)
    button(VEC + "waveform/zoom_out", 22, 22, stroke_glyph(lambda w, h: "M6,11 L16,11", 2), lit=False)
    button(VEC + "waveform/zoom_reset", 22, 22, stroke_glyph(lambda w, h: "M6,8 L6,14 M16,8 L16,14 M8,11 L14,11", 1.6), lit=False)

    # Deck top bar.
    for n in range(1, 5):
        button(VEC + f"deck/top/deck{n}", 29, 42, label_glyph(str(n), 20),
               looks=["normal", "hover", "pressed", "selected"])
    button(VEC + "deck/top/master", 65, 18, label_glyph("MASTER", 9))
    button(VEC + "deck/top/master_small", 18, 18, label_glyph("M", 10))
    for name, w, label in [("sync", 50, "SYNC"), ("sync_small", 18, "S")]:
        extra = ""
        for group, ink in [("selected1", ACCENT_LIGHT), ("selected2", "#e6cf35")]:
            extra += (f'<g id="{group}"><rect x="0.5" y="0.5" width="{w - 1}" height="17" rx="2" fill="#1d3440" stroke="{ink}"/>'
                      f'{text(w, 18, label, ink, 9 if w > 20 else 10)}</g>\n')
        button(VEC + "deck/top/" + name, w, 18, label_glyph(label, 9 if w > 20 else 10), extra=extra)
    write(VEC + "deck/top/cover.svg", svg(36, 36,
        '<rect x="0" y="0" width="36" height="36" rx="2" fill="#262626"/>'
        '<circle cx="18" cy="18" r="12" fill="#1a1a1a" stroke="#3a3a3a"/>'
        f'<circle cx="18" cy="18" r="3" fill="{ACCENT_DARK}"/>'))

    # Deck transport and loops.
    button(VEC + "deck/play", 41, 22, play_glyph)
    button(VEC + "deck/cue_btn", 41, 22, label_glyph("CUE", 10))
    button(VEC + "deck/loop_on_off", 41, 22, lambda w, h, ink, look: "")
    button(VEC + "deck/loop_in", 16, 22, label_glyph("IN", 7))
    button(VEC + "deck/loop_out", 24, 22, label_glyph("OUT", 7))
    button(VEC + "deck/loop_arrow_back", 20, 20, path_glyph(lambda w, h: tri_left(w, h, 0.22)), lit=False)
    button(VEC + "deck/loop_arrow_next", 20, 20, path_glyph(lambda w, h: tri_right(w, h, 0.22)), lit=False)
    button(VEC + "deck/key", 36, 22, label_glyph("KEY", 9))
    button(VEC + "deck/slip", 36, 22, label_glyph("SLIP", 9))
    button(VEC + "deck/Q_deck", 36, 22, label_glyph("Q", 11))
    button(VEC + "deck/track_mode_prev", 33, 20, path_glyph(lambda w, h: tri_left(w, h, 0.2)), lit=False)
    button(VEC + "deck/track_mode_next", 33, 20, path_glyph(lambda w, h: tri_right(w, h, 0.2)), lit=False)
    button(VEC + "deck/toggle_slicer", 31, 20, stroke_glyph(lambda w, h: "M8,6 L8,14 M13,6 L13,14 M18,6 L18,14 M23,6 L23,14", 1.5))
    button(VEC + "deck/stems_acapela_btn", 29, 20, label_glyph("VOC", 8))
    button(VEC + "deck/stems_instrumental_btn", 29, 20, label_glyph("INS", 8))
    button(VEC + "deck/close_tab", 16, 16, stroke_glyph(lambda w, h: "M5,5 L11,11 M11,5 L5,11", 1.5), lit=False)
    button(VEC + "deck/arrow_next", 7, 7, path_glyph(lambda w, h: "M1,0.5 L6.5,3.5 L1,6.5 Z"))
    button(VEC + "deck/arrow_back", 7, 7, path_glyph(lambda w, h: "M6,0.5 L0.5,3.5 L6,6.5 Z"))
    button(VEC + "deck/arrow_loop", 12, 9, path_glyph(lambda w, h: "M3,3 L9,3 L6,7 Z"),
           looks=["normal", "hover", "pressed", "selected"])
    for side, d in [("Leftbeatmatch", "M12,4 L5,9.5 L12,15"), ("Rightbeatmatch", "M5,4 L12,9.5 L5,15")]:
        body = ""
        for look in ["normal", "hover", "pressed"]:
            ink = LOOKS[look][2]
            body += (f'<g id="{look}"><rect x="0" y="0" width="17" height="19" rx="2" fill="{LOOKS[look][0]}"/>'
                     f'<path d="{d}" fill="none" stroke="{ink}" stroke-width="2" stroke-linecap="round"/></g>\n')
        write(VEC + "deck/" + side + ".svg", svg(17, 19, body))
    slider_track(VEC + "deck/pitch_slider", 28, 101)
    thumb(VEC + "mixer/thumb", 28, 14)
    for name, label in [("vocal", "V"), ("melody", "M"), ("bass", "B"), ("drums", "D")]:
        pictogram(VEC + "deck/" + name, 30, 30,
                  f'<circle cx="15" cy="15" r="13" fill="#1c1c1c" stroke="{ACCENT}" stroke-width="2"/>'
                  + text(30, 30, label, "#e6e6e6", 13))
    pictogram(VEC + "deck/external_source_icon", 88, 88,
              '<circle cx="44" cy="44" r="40" fill="#1a1a1a" stroke="#3a3a3a" stroke-width="2"/>'
              f'<rect x="36" y="18" width="16" height="30" rx="8" fill="{ACCENT}"/>'
              '<path d="M28,40 Q28,58 44,58 Q60,58 60,40" fill="none" stroke="#b3b3b3" stroke-width="3"/>'
              '<path d="M44,58 L44,70 M34,70 L54,70" stroke="#b3b3b3" stroke-width="3"/>')
    pictogram(VEC + "deck/deck_in_use_icon", 88, 88,
              '<circle cx="44" cy="44" r="40" fill="#1a1a1a" stroke="#3a3a3a" stroke-width="2"/>'
              '<rect x="20" y="30" width="48" height="30" rx="4" fill="none" stroke="#b3b3b3" stroke-width="3"/>'
              f'<circle cx="34" cy="45" r="7" fill="{ACCENT}"/><circle cx="54" cy="45" r="7" fill="{ACCENT}"/>')
    # Cue-loop frames: pad colour, + 9 with a loop, + 18 with a saved loop.
    for name, w, h in [("deck/tab_loop_replay", 12, 12), ("deck/tab_loop_replay2", 2, 36)]:
        body = ""
        for frame in range(27):
            colour = PAD_COLOURS[frame % 9][1]
            kind = frame // 9
            if w == 2:
                shape = f'<rect x="0" y="0" width="2" height="{h}" fill="{colour}"/>'
            elif kind == 0:
                shape = f'<circle cx="6" cy="6" r="4" fill="{colour}"/>'
            elif kind == 1:
                shape = f'<circle cx="6" cy="6" r="4" fill="none" stroke="{colour}" stroke-width="2"/>'
            else:
                shape = f'<rect x="2" y="2" width="8" height="8" rx="1" fill="{colour}"/>'
            body += f'<g id="{frame}">{shape}</g>\n'
        write(VEC + name + ".svg", svg(w, h, body))
    body = ""
    for frame in range(6):
        body += f'<g id="{frame}">{text(14, 12, "1234LO"[frame] if frame < 4 else ("L" if frame == 4 else "O"), "#b3b3b3", 9)}</g>\n'
    write(VEC + "deck/sampler/loop_mode.svg", svg(14, 12, body))

    # Sampler page.
    button(VEC + "deck/sampler/q", 21, 22, label_glyph("Q", 10))
    button(VEC + "deck/sampler/edit", 21, 22, stroke_glyph(lambda w, h: "M6,16 L6,13 L14,5 L17,8 L9,16 Z", 1.3), lit=False)
    button(VEC + "deck/sampler/export", 21, 22, stroke_glyph(lambda w, h: "M10.5,5 L10.5,14 M7,8 L10.5,5 L14,8 M6,17 L15,17", 1.5), lit=False)
    button(VEC + "deck/sampler/save", 21, 22, stroke_glyph(lambda w, h: "M10.5,5 L10.5,14 M7,11 L10.5,14 L14,11 M6,17 L15,17", 1.5), lit=False)
    button(VEC + "deck/sampler/page", 20, 20, circle_glyph(ACCENT_LIGHT))
    slider_track(VEC + "deck/sampler/vol_slider", 1024, 8, horizontal=True)
    thumb(VEC + "deck/sampler/thumb_vol", 8, 8)

    # Mixer.
    colour_box(VEC + "mixer/mixer_check_box_red", 46, 11, "#d8363a")
    colour_box(VEC + "mixer/mixer_check_box_green", 46, 11, "#3fbf4f")
    colour_box(VEC + "mixer/mixer_check_box", 11, 11, ACCENT)
    button(VEC + "mixer/cue_btn", 39, 22, stroke_glyph(
        lambda w, h: "M13,13 L13,11 Q13,6 19.5,6 Q26,6 26,11 L26,13 M12,12 L12,16 L15,16 L15,12 Z M24,12 L24,16 L27,16 L27,12 Z", 1.3))
    slider_track(VEC + "mixer/slider_mixer", 28, 200)
    # The browser's crossfader strip: its crossfader and the headphones picture.
    slider_track(VEC + "mixer/slider_crossfader", 121, 28, horizontal=True)
    thumb(VEC + "mixer/thumb_crossfader", 14, 26)
    pictogram(VEC + "mixer/headphones", 24, 24,
              '<path d="M4,14 L4,12 A8,8 0 0 1 20,12 L20,14" fill="none" stroke="#b3b3b3" stroke-width="2"/>'
              '<rect x="2.5" y="13" width="5" height="8" rx="1.5" fill="#b3b3b3"/>'
              '<rect x="16.5" y="13" width="5" height="8" rx="1.5" fill="#b3b3b3"/>')
    button(VEC + "buttons/mixer_link_right", 13, 12, path_glyph(lambda w, h: "M3,3 L10,6 L3,9 Z"))
    button(VEC + "buttons/mixer_link_left", 13, 12, path_glyph(lambda w, h: "M10,3 L3,6 L10,9 Z"))

    # Effects.
    for n in "1234":
        button(VEC + f"fx/deck_{n}small", 15, 15, label_glyph(n, 9))
    button(VEC + "fx/deck_Msmall", 32, 15, label_glyph("M", 9))
    button(VEC + "fx/on_toggle_btn", 34, 18, label_glyph("ON", 9))
    button(VEC + "fx/macrofx_set", 13, 13, stroke_glyph(lambda w, h: "M3,6.5 L10,6.5 M3,4 L3,9 M10,4 L10,9", 1.2))
    for n in "12":
        pictogram(VEC + f"fx/fx{n}", 34, 44,
                  f'<rect x="1" y="1" width="32" height="42" rx="3" fill="#1a1a1a" stroke="{ACCENT_DARK}"/>'
                  + text(34, 30, "FX", ACCENT, 12) + text(34, 62, n, "#e6e6e6", 13))
    slider_track(VEC + "fx/bg_slider_range", 100, 16, horizontal=True)
    thumb(VEC + "fx/thumb_slider_range", 6, 12)
    write(VEC + "buttons/led_stems.svg", svg(30, 30,
        '<g id="normal"><circle cx="15" cy="15" r="11" fill="#3a3a3a"/></g>\n'
        f'<g id="alternate"><circle cx="15" cy="15" r="11" fill="{ACCENT}"/></g>\n'))

    # Buttons used by dialogs.
    button(VEC + "buttons/btn_soundcard", 278, 47, lambda w, h, ink, look: "", lit=False)
    button(VEC + "buttons/btn_manual", 279, 46, lambda w, h, ink, look: "", lit=False)
    button(VEC + "buttons/lib_back_btn", 86, 26, lambda w, h, ink, look: "", lit=False)

    # Preparation panel and grid editor.
    prep = "prepare/res/prepare/"
    button(prep + "prev_song", 57, 33, path_glyph(lambda w, h: tri_left(w, h, 0.25)), lit=False)
    button(prep + "next_song", 57, 33, path_glyph(lambda w, h: tri_right(w, h, 0.25)), lit=False)
    button(prep + "arrow", 20, 33, path_glyph(lambda w, h: "M6,14 L14,14 L10,19 Z"), lit=False)
    for name, label in [("set_downbeat", "1"), ("half_prepare", "/2"), ("double_prepare", "x2"),
                        ("left", "&lt;"), ("right", "&gt;"), ("left_slow_prepare", "&lt;"),
                        ("right_slow_prepare", "&gt;"), ("left_fast_prepare", "&lt;&lt;"),
                        ("right_fast_prepare", "&gt;&gt;")]:
        button(prep + name, 38, 33, label_glyph(label, 12), lit=False)
    for name, label in [("loop_in_prepare", "IN"), ("loop_out_prepare", "OUT"), ("Q_deck_prepare", "Q")]:
        button(prep + name, 47, 33, label_glyph(label, 11))
    button(prep + "cue_prepare", 47, 47, label_glyph("CUE", 12))
    button(prep + "play_prepare", 47, 47, play_glyph)

    # Browser status bar and scroll bars.
    button("browser/smartmix", 84, 17, label_glyph("SMART MIX", 9),
           looks=["normal", "hover", "pressed", "disabled", "selected", "selected_hover", "selected_pressed"])
    button("browser/automix", 84, 17, label_glyph("AUTOMIX", 9),
           looks=["normal", "hover", "pressed", "disabled", "selected", "selected_hover", "selected_pressed"])
    button("browser/folder_set", 13, 13, stroke_glyph(lambda w, h: "M2,4 L11,4 M2,6.5 L11,6.5 M2,9 L11,9", 1.2), lit=False)
    button("browser/delete_search", 17, 17, stroke_glyph(lambda w, h: "M5,5 L12,12 M12,5 L5,12", 1.6), lit=False)
    write("browser/scroll_bgnd.svg", svg(8, 32, '<rect x="0" y="0" width="8" height="32" fill="#121212"/>'))
    write("browser/scroll_thumb.svg", svg(8, 32, '<rect x="1" y="0" width="6" height="32" rx="3" fill="#3a3a3a"/>'))
    browser_panel_art()

    # Settings check box and banner.
    write("settings/res/settings/check_box.svg", svg(15, 15,
        '<g id="normal"><rect x="0.5" y="0.5" width="14" height="14" rx="2" fill="#191919" stroke="#4a4a4a"/></g>\n'
        f'<g id="selected"><rect x="0.5" y="0.5" width="14" height="14" rx="2" fill="{ACCENT}" stroke="{ACCENT}"/>'
        '<path d="M3.5,7.5 L6.5,10.5 L11.5,4.5" fill="none" stroke="#ffffff" stroke-width="2"/></g>\n'))
    write("settings/res/settings/banner.svg", svg(600, 80,
        f'<defs><linearGradient id="b" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="{ACCENT_DARK}"/>'
        f'<stop offset="1" stop-color="#1c1c1c"/></linearGradient></defs>'
        '<rect x="0" y="0" width="600" height="80" fill="url(#b)"/>'
        f'<text x="24" y="50" font-family="{FONT}" font-size="28" font-weight="bold" fill="#ffffff">QUVARA</text>'))

    # Sources of the raster files, and the rasters themselves.
    rs = "ResSkin/res/res_skin/misc/"
    write(rs + "src/d2_track_songpos_indicator.svg", svg(7, 36,
        '<path d="M0,0 L7,0 L3.5,4 Z" fill="#ffffff"/><rect x="3" y="0" width="1" height="36" fill="#ffffff"/>'
        '<path d="M0,36 L7,36 L3.5,32 Z" fill="#ffffff"/>'))
    png(rs + "d2_track_songpos_indicator.png", 7, 36, lambda x, y:
        (255, 255, 255, 255) if (x == 3 or (y < 4 and abs(x - 3) <= 3 - y) or (y > 31 and abs(x - 3) <= y - 32)) else (0, 0, 0, 0))
    for name, colour in PAD_COLOURS:
        write(rs + f"src/cue_hot_{name}.svg", svg(14, 36,
            f'<rect x="0" y="0" width="2" height="36" fill="{colour}"/><path d="M2,0 L14,0 L2,12 Z" fill="{colour}"/>'))
        r, g, b = hexrgb(colour)
        png(rs + f"cue_hot_{name}.png", 14, 36, lambda x, y, c=(r, g, b): c + (255,) if (x < 2 or (y < 12 and x - 2 < 12 - y)) else (0, 0, 0, 0))
    write(rs + "src/cue_mark.svg", svg(11, 6, '<path d="M0,0 L11,0 L5.5,6 Z" fill="#ffffff"/>'))
    png(rs + "cue_mark.png", 11, 6, lambda x, y: (255, 255, 255, 255) if abs(x - 5) <= 5 - y else (0, 0, 0, 0))
    write("sampler/src/checkbox_normal_settings.svg", svg(15, 15,
        '<circle cx="7.5" cy="7.5" r="6.5" fill="#191919" stroke="#4a4a4a"/>'))
    write("sampler/src/checkbox_selected_settings.svg", svg(15, 15,
        f'<circle cx="7.5" cy="7.5" r="6.5" fill="#191919" stroke="{ACCENT}"/><circle cx="7.5" cy="7.5" r="3.5" fill="{ACCENT}"/>'))

    def ring(selected):
        def px(x, y):
            d = ((x - 7) ** 2 + (y - 7) ** 2) ** 0.5
            if 5.5 <= d <= 6.8:
                return hexrgb(ACCENT if selected else "#4a4a4a") + (255,)
            if d < 5.5:
                return (hexrgb(ACCENT) + (255,)) if (selected and d <= 3.5) else (25, 25, 25, 255)
            return (0, 0, 0, 0)
        return px
    png("sampler/checkbox_normal_settings.png", 15, 15, ring(False))
    png("sampler/checkbox_selected_settings.png", 15, 15, ring(True))
    keyboard_page_art()
    # Last: the light copies read what was written above.
    browser_light_variants()


if __name__ == "__main__":
    main()
