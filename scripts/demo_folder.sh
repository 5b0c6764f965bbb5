# Sourced by the scripts that run an update on the emulated logger.
#
# make_demo_folder DIR TITLE VERSION: a program folder with a generated
# S-record firmware, the control file naming it (and update.log), and dev/
# for the emulated logger's link.
make_demo_folder() {
  mkdir -p "$1/dev"
  python3 "$(dirname "${BASH_SOURCE[0]}")/make_firmware.py" "$1/firmware.mot"
  printf '%s\r\n' "#TT $2" "#PV $3" '#FK MOT' '#FN firmware.mot' '#LG update.log' \
    >"$1/Update318Mng.txt"
}
