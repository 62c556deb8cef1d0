// The whole program against the modem emulator.
