#!/bin/sh
# The dbus-daemon of run-hermetic.sh's session bus, with its messages in $VISTREL_TEST_BUS_LOG.
exec dbus-daemon "$@" 2>>"$VISTREL_TEST_BUS_LOG"
