# Sourced by the peer scripts. armour_layout MESSAGE VERSION-FILE checks the
# head of an armoured message from the encoder: the marker line, the
# "Version: " header when the owner had a caption (the text in VERSION-FILE),
# then the empty line that ends the header block, which RFC 4880 asks for
# even when there is no header (gpg refuses the armour without it), then
# the Base64 text. Prints what differs and fails.
armour_layout() {
  local version line2 line3
  version=$(cat "$2")
  line2=$(sed -n 2p "$1" | tr -d '\r')
  line3=$(sed -n 3p "$1" | tr -d '\r')
  if [ -z "$version" ]; then
    [ -z "$line2" ] && [ -n "$line3" ] && return 0
    echo "no empty line right after the marker (line 2: '$line2')"
  else
    [ "$line2" = "Version: $version" ] && [ -z "$line3" ] && return 0
    echo "not the Version header and then the empty line (lines 2, 3: '$line2', '$line3')"
  fi
  return 1
}
