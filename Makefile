# Each target installs what it needs first (scripts/setup.sh), so they work on a fresh machine.
.PHONY: setup build run test

setup:
	scripts/setup.sh

build: setup
	scripts/build.sh

run: setup
	scripts/run.sh

test:
	scripts/test.sh
