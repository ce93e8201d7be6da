// Links the whole core library into a program without Qt Gui and Widgets (see CMakeLists.txt).
int main() {
    return 0;
}
