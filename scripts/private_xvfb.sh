# Sourced by the scripts that show the dialog: start_private_xvfb NAME starts
# Xvfb on the first free display from :90 and waits for its socket; it sets
# `display` (the number) and `xvfb_pid`. The caller stops it.

start_private_xvfb() {
  display=
  local n
  for n in $(seq 90 199); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
  done
  [ -n "$display" ] || { echo "$1: no free display" >&2; return 1; }
  Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && return 0; sleep 0.05; done
  echo "$1: Xvfb did not start" >&2
  return 1
}

