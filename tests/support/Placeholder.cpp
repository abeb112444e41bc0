// Replaced by the scripted server.
