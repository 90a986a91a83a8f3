// Placeholder entry point; replaced by the decoder application.
int main() { return 0; }
