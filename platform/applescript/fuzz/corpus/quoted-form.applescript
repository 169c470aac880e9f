quoted form of "it's \"a\" \\ b"
