set -e
tovrik-io set uut_power
n=0; until [ "$(tovrik-io get uut_ready)" = 1 ]; do n=$((n + 1)); [ $n -le 100 ] || { echo "uut_ready did not come up within 1 s" >&2; exit 1; }; sleep 0.01; done
tovrik-io check
tovrik-io clear uut_power
