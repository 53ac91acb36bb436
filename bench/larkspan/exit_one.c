/* A worker that fails at once: the supervisor restarts it as fast as it can. */
int main(void) {
    return 1;
}
