#!/usr/bin/env bash
# The GStreamer element and the ALSA rate plugin (plugins/), and what their tests run:
# audiotestsrc and appsink (plugins-base), wavenc (plugins-good), gst-launch-1.0 and
# gst-inspect-1.0 (tools), aplay (alsa-utils), sox for reading the written files back.
printf '%s\n' pkg-config libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev \
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools \
  libasound2-dev alsa-utils sox
