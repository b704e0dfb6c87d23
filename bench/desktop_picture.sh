# shellcheck shell=bash
# A desktop-like picture for capture benchmarks: flat areas, text and a photo-like
# noisy region. Sourced by the bench scripts.
desktop_picture() {  # WIDTH HEIGHT OUT
    local w=$1 h=$2 out=$3
    local text
    text=$(for i in $(seq 1 60); do
        printf 'line %02d  int capture(const MonitorArea& m) { return encode(m.width * m.height); }\n' "$i"
    done)
    convert -size "${w}x${h}" gradient:'#264653-#2a9d8f' \
        \( -size "$((w / 2))x$((h * 3 / 5))" xc:'#fafafa' \
           -fill '#e0e0e0' -draw "rectangle 0,0 $((w / 2)),28" \
           -fill '#202020' -font DejaVu-Sans-Mono -pointsize "$((h / 80))" \
           -annotate +12+50 "$text" \) \
        -geometry "+$((w / 20))+$((h / 12))" -composite \
        \( -size "$((w * 2 / 5))x$((h * 2 / 5))" plasma:fractal -blur 0x0.6 \
           -attenuate 0.4 +noise Gaussian \) \
        -geometry "+$((w * 11 / 20))+$((h / 2))" -composite \
        -fill '#1b1b1b' -draw "rectangle 0,$((h - 40)) $w,$h" \
        -fill '#e9c46a' -draw "rectangle 8,$((h - 32)) 120,$((h - 8))" \
        -depth 8 "$out"
}

