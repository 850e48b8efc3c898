#!/usr/bin/env bash
# Installs the build into a staging folder (DESTDIR), builds the embedding
# example against the staged headers and library with pkg-config and with
# find_package, and runs both builds: members, the host's dialog provider,
# an automation error, and the progress events of an upload to a private
# FTP server. Also checks the staged service units, man page and completion.
#   staged_install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
stage=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
    rm -rf "$stage"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$stage/root cmake --install "$build" --prefix /usr >/dev/null
usr=$stage/root/usr
libdir=$(dirname "$(find "$usr" -name 'libzan_pos.so.*.*.*' | head -n 1)")
[[ -d $libdir ]] || fail "no versioned libzan_pos.so installed"
soname=$(objdump -p "$libdir"/libzan_pos.so | sed -n 's/ *SONAME *//p')
[[ $soname == libzan_pos.so.2 ]] || fail "SONAME is '$soname'"
for f in bin/zanpos include/zan_pos/zan_pos.h include/zan_pos/zan_pos.hpp include/zan_pos/frame/object.h \
         share/man/man1/zanpos.1 share/bash-completion/completions/zanpos share/zan_pos/www/index.html \
         share/zan_pos/www/zanpos-client.js share/zan_pos/js/zan-pos-client/zanpos-client.mjs \
         share/zan_pos/js/zan-pos-client/zanpos-client.d.ts lib/python3/dist-packages/zan_pos/__init__.py \
         lib/systemd/user/zanpos-serve.service lib/systemd/system/zanpos-serve@.service; do
    [[ -e $usr/$f ]] || fail "$f is not installed"
done
[[ -e $libdir/libdov_sim.so && -e $libdir/pkgconfig/zan_pos.pc && -e $libdir/cmake/ZanPos/ZanPosConfig.cmake ]] ||
    fail "simulated reader, pkg-config file or CMake package missing"

# The example, built both ways from a copy of its folder.
cp -r "$source/examples/cpp" "$stage/pc"
PKG_CONFIG_PATH=$libdir/pkgconfig make -s -C "$stage/pc" >/dev/null
cmake -S "$source/examples/cpp" -B "$stage/cm" -DCMAKE_PREFIX_PATH="$usr" >/dev/null
cmake --build "$stage/cm" >/dev/null

mkdir -p "$stage/C/DOV/Log" "$stage/ftp"
export ZAN_POS_DRIVE_C=$stage/C LD_LIBRARY_PATH=$libdir
unset ZAN_POS_READER_LIB ZAN_POS_DIALOGS
for host in "$stage/pc/host" "$stage/cm/host"; do
    out=$("$host")
    for line in "mtdErrDesc: Insufficient fund" "LangCode: CHI" "version: 2-11-0" \
                "box: Access Denied: You are not authorised to use the Octopus Device!" "mtdInitComm: False" \
                "error 438: Object doesn't support this property or method: mtdNoSuchMember"; do
        grep -qxF -- "$line" <<<"$out" || fail "$host did not print '$line':"$'\n'"$out"
    done
done

# The C example (pkg-config) and the Python example, each on the staged
# library; Python finds the package where the install put it.
cp -r "$source/examples/c" "$stage/c"
PKG_CONFIG_PATH=$libdir/pkgconfig make -s -C "$stage/c" >/dev/null
out=$("$stage/c/host")
for line in 'mtdErrDesc: {"result": "Insufficient fund", "args": ["100048"]}' 'LangCode: "CHI"' \
            'mtdInitComm: {"result": false, "args": []}' \
            "mtdNoSuchMember: error 438: Object doesn't support this property or method: mtdNoSuchMember (ZAN_POS)"; do
    grep -qxF -- "$line" <<<"$out" || fail "the C example did not print '$line':"$'\n'"$out"
done
grep -q '^box: {"title": "Access Denied"' <<<"$out" || fail "the C example's operator saw no box:"$'\n'"$out"
out=$(PYTHONPATH=$usr/lib/python3/dist-packages /usr/bin/python3 "$source/examples/python/counter.py")
for line in "mtdErrDesc: Insufficient fund" "mtdInitComm: False" "LangCode: CHI" \
            "box: Access Denied: You are not authorised to use the Octopus Device!" \
            "error 438: Object doesn't support this property or method: mtdNoSuchMember"; do
    grep -qxF -- "$line" <<<"$out" || fail "the Python example did not print '$line':"$'\n'"$out"
done

# Events: an upload to a private FTP server on a free loopback port.
/usr/bin/python3 - "$stage/ftp" >"$stage/port" 2>/dev/null <<'PY' &
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
users = DummyAuthorizer()
users.add_user("pos", "example-pass", sys.argv[1], perm="elradfmw")
FTPHandler.authorizer = users
server = FTPServer(("127.0.0.1", 0), FTPHandler)
print(server.address[1], flush=True)
server.serve_forever()
PY
server_pid=$!
for ((i = 0; i < 100; i++)); do [[ -s $stage/port ]] && break; sleep 0.1; done
port=$(head -n 1 "$stage/port")
[[ -n $port ]] || fail "the FTP server did not start within 10 s"
out=$(cd "$stage" && echo example-pass | "$stage/cm/host" "127.0.0.1:$port" pos)
grep -qx "event: FileTransferProgress 4096/4096" <<<"$out" || fail "no progress event of the whole upload:"$'\n'"$out"
[[ $(stat -c %s "$stage/ftp/zan_pos_example.txt") == 4096 ]] || fail "the upload did not arrive"

# The service units as installed, with zanpos where this test put it; the
# man page they point to is found in the staging folder.
mkdir -p "$stage/units" "$stage/runtime"
chmod 700 "$stage/runtime"
sed "s#/usr/bin/zanpos#$usr/bin/zanpos#" "$usr/lib/systemd/user/zanpos-serve.service" >"$stage/units/zanpos-serve.service"
sed "s#/usr/bin/zanpos#$usr/bin/zanpos#" "$usr/lib/systemd/system/zanpos-serve@.service" \
    >"$stage/units/zanpos-serve@kiosk.service"
export MANPATH=$usr/share/man
XDG_RUNTIME_DIR=$stage/runtime systemd-analyze --user verify "$stage/units/zanpos-serve.service" ||
    fail "systemd-analyze rejects the user unit"
systemd-analyze verify "$stage/units/zanpos-serve@kiosk.service" || fail "systemd-analyze rejects the system template"

# Bash completion: subcommands, options of a subcommand, ProgIDs, members.
complete_words() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _zanpos; printf "%s\n" "${COMPREPLY[@]}"' \
        _ "$usr/share/bash-completion/completions/zanpos" "$@"
}
grep -qx call <<<"$(complete_words zanpos ca)" || fail "completion of subcommands"
grep -qx -- --token-file <<<"$(complete_words zanpos serve --tok)" || fail "completion of serve options"
grep -qx ZAN_POS.clsOctopus <<<"$(complete_words zanpos call ZAN_POS.clsOc)" || fail "completion of ProgIDs"
grep -qx mtdDeductTxn <<<"$(complete_words zanpos call ZAN_POS.clsOctopus mtdDed)" || fail "completion of members"
echo "staged install, example, units and completion: ok"
