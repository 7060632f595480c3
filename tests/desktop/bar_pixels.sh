# Sourced by the window tests: `shoot` takes a screenshot of the display into $work/shot.png and
# reads, with one convert, the colours (RRGGBB) of column 30 of the window at X, Y (as set by
# `xdotool getwindowgeometry --shell`) in its rows 1, 10 and 18 (the title bar's) and 40 (the
# page's) into row1, row10, row18 and row40.

row1='' row10='' row18='' row40=''

shoot() {
  local at format=""
  import -window root "$work/shot.png" || return 1
  for at in 1 10 18 40; do format+="%[hex:p{$((X + 30)),$((Y + at))}] "; done
  read -r row1 row10 row18 row40 < <(convert "$work/shot.png" -format "$format" info:)
  row1=${row1:0:6} row10=${row10:0:6} row18=${row18:0:6} row40=${row40:0:6}
}
