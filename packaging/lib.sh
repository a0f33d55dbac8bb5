# Shared by make-run and make-deb (sourced). Reads the identity a build tree wrote
# (<tree>/packaging/identity.env) and the version of the window program being packaged.

packaging_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_dir=$(dirname "$packaging_dir")

die() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# load_identity IDENTITY_FILE LAUNCHER: the tree's identity values and the program's own version
load_identity() {
  [ -f "$1" ] || die "no identity file at $1 (configure the build tree first)"
  # shellcheck source=/dev/null
  . "$1"
  [ -x "$2" ] || die "no window program at $2"
  VK_VERSION=$("$2" --version)
  VK_VERSION=${VK_VERSION##* }
  [[ "$VK_VERSION" =~ ^[0-9]+\.[0-9]+\.[0-9]+([-+][0-9A-Za-z.+-]+)?$ ]] || die "$2 --version did not print a version"
}

# fill TEMPLATE: the template with every @KEY@ of the identity replaced (@EXEC@ is left alone)
fill() {
  local year date rfc_date
  year=$(date -u +%Y)
  date=$(date -u +%Y-%m-%d)
  rfc_date=$(date -u -R)
  sed -e "s|@PACKAGE@|$VK_PACKAGE|g" -e "s|@PRODUCT_NAME@|$VK_PRODUCT_NAME|g" \
      -e "s|@IDENTIFIER@|$VK_IDENTIFIER|g" -e "s|@DESCRIPTION@|$VK_DESCRIPTION|g" \
      -e "s|@COMPANY@|$VK_COMPANY|g" -e "s|@WEBSITE@|$VK_WEBSITE|g" -e "s|@CONTACT@|$VK_CONTACT|g" \
      -e "s|@VERSION@|$VK_VERSION|g" -e "s|@YEAR@|$year|g" -e "s|@DATE@|$date|g" \
      -e "s|@RFC2822_DATE@|$rfc_date|g" "$1"
}

# make_icons FOLDER: share/icons/hicolor/<n>x<n>/apps/<package>.png below FOLDER, from the logo
make_icons() {
  local size out
  for size in 16 22 24 32 48 64 128 256 512; do
    out="$1/share/icons/hicolor/${size}x${size}/apps"
    mkdir -p "$out"
    convert "$repo_dir/ui/images/android-icon_foreground.png" -strip -resize "${size}x${size}" \
      "png32:$out/$VK_PACKAGE.png" || die "could not make the ${size}px icon"
  done
}

# copy_program FROM TO: the program without its debugging symbols, ready to ship
copy_program() {
  install -m 0755 "$1" "$2" && strip --strip-unneeded --remove-section=.comment "$2" || die "could not copy $1"
}
