// The main window without a modem: messages and their handlers, the status
// display, the network-kind choice and the switch offer.
