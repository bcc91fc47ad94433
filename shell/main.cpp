// advplayer entry point.
int AdvPlayerMain(int argc, char** argv);

int main(int argc, char** argv) { return AdvPlayerMain(argc, argv); }
