/* varnhol-floor: what drawing Varnhol's screens costs at the least, for the benchmark to measure
 * beside Varnhol in the same run. It links nothing but the C library and knows one kind of
 * terminal (ECMA-48 with the xterm modes, as xterm and tmux are): it shows the screens of a file
 * the benchmark wrote from Varnhol's own recording, the first at once and the next after each key,
 * each as the runs of cells that changed, and ends after the last.
 *
 * The file: the number of screens (4 bytes), then for every screen 25 x 80 cells of 12 bytes
 * each: a code point (4 bytes), a foreground and a background (2 bytes each, -1 for the
 * terminal's own), the attributes (1 byte: 1 bold, 32 reverse) and 3 bytes of nothing; all in
 * the machine's byte order, as struct cell holds them, so that the screens are read in one call
 * and cost nothing per key. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#define ROWS 25
#define COLUMNS 80

struct cell {
  int32_t code_point;
  int16_t foreground;
  int16_t background;
  uint8_t attributes;
  uint8_t unused[3];
};
_Static_assert(sizeof(struct cell) == 12, "a cell is 12 bytes in the file");

static struct cell shown[ROWS][COLUMNS];
static char out[65536];
static size_t used;

static void put(const char* text, size_t length) {
  if (used + length > sizeof out) length = sizeof out - used;
  memcpy(out + used, text, length);
  used += length;
}
static void puts_(const char* text) { put(text, strlen(text)); }

static void put_utf8(int32_t c) {
  char b[4];
  size_t n = 0;
  if (c < 0x80) {
    b[n++] = (char)c;
  } else if (c < 0x800) {
    b[n++] = (char)(0xC0 | (c >> 6)), b[n++] = (char)(0x80 | (c & 0x3F));
  } else {
    b[n++] = (char)(0xE0 | (c >> 12)), b[n++] = (char)(0x80 | ((c >> 6) & 0x3F));
    b[n++] = (char)(0x80 | (c & 0x3F));
  }
  put(b, n);
}

static int same(const struct cell* a, const struct cell* b) {
  return a->code_point == b->code_point && a->foreground == b->foreground &&
         a->background == b->background && a->attributes == b->attributes;
}

static int colour_code(int colour, int background) {
  if (colour < 0) return background ? 49 : 39;
  if (colour < 8) return (background ? 40 : 30) + colour;
  return (background ? 100 : 90) + colour - 8;
}

static void draw(const struct cell screen[ROWS][COLUMNS]) {
  static int cursor_row = -1, cursor_column = -1;
  static struct cell style = {0, -2, -2, 0xFF, {0}};
  char sequence[32];
  for (int row = 0; row < ROWS; ++row) {
    for (int column = 0; column < COLUMNS; ++column) {
      const struct cell* c = &screen[row][column];
      if (same(c, &shown[row][column])) continue;
      if (row != cursor_row || column != cursor_column) {
        if (row == cursor_row + 1 && column == cursor_column) {
          puts_("\n");
        } else if (row == cursor_row + 1 && column == cursor_column - 1) {
          puts_("\b\n");
        } else if (row == cursor_row && column > cursor_column) {
          snprintf(sequence, sizeof sequence, "\033[%dC", column - cursor_column);
          puts_(sequence);
        } else {
          snprintf(sequence, sizeof sequence, "\033[%d;%dH", row + 1, column + 1);
          puts_(sequence);
        }
      }
      const int blank = c->code_point == ' ' && !(c->attributes & 32);
      if (c->attributes != style.attributes && !blank) {
        puts_("\033[m");
        style.foreground = style.background = -1;
        if (c->attributes & 1) puts_("\033[1m");
        if (c->attributes & 32) puts_("\033[7m");
        style.attributes = c->attributes;
      }
      const int foreground = !blank && c->foreground != style.foreground;
      const int background = c->background != style.background;
      if (foreground && background) {
        snprintf(sequence, sizeof sequence, "\033[%d;%dm", colour_code(c->foreground, 0),
                 colour_code(c->background, 1));
      } else if (foreground || background) {
        snprintf(sequence, sizeof sequence, "\033[%dm",
                 foreground ? colour_code(c->foreground, 0) : colour_code(c->background, 1));
      } else {
        sequence[0] = '\0';
      }
      puts_(sequence);
      if (foreground) style.foreground = c->foreground;
      if (background) style.background = c->background;
      put_utf8(c->code_point);
      shown[row][column] = *c;
      cursor_row = row;
      cursor_column = column + 1;
      if (cursor_column == COLUMNS) cursor_row = cursor_column = -1;
    }
  }
  /* Every update in one write. */
  size_t done = 0;
  while (done < used) {
    const ssize_t put_now = write(STDOUT_FILENO, out + done, used - done);
    if (put_now <= 0) exit(1);
    done += (size_t)put_now;
  }
  used = 0;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* file = fopen(argv[1], "rb");
  if (file == NULL) return 2;
  int32_t count = 0;
  if (fread(&count, sizeof count, 1, file) != 1 || count < 1) return 2;
  struct cell(*screens)[ROWS][COLUMNS] = malloc(sizeof *screens * (size_t)count);
  if (screens == NULL) return 2;
  if (fread(screens, sizeof *screens, (size_t)count, file) != (size_t)count) return 2;
  fclose(file);

  struct termios shell, own;
  if (tcgetattr(STDIN_FILENO, &shell) != 0) return 1;
  own = shell;
  own.c_lflag &= (tcflag_t) ~(ICANON | ECHO);
  own.c_iflag &= (tcflag_t) ~(ICRNL | IXON);
  own.c_oflag &= (tcflag_t)~OPOST;
  own.c_cc[VMIN] = 1;
  own.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSADRAIN, &own) != 0) return 1;

  /* What the terminal shows after the clear: blanks in its own colours. */
  for (int row = 0; row < ROWS; ++row) {
    for (int column = 0; column < COLUMNS; ++column) shown[row][column] = (struct cell){' ', -1, -1, 0, {0}};
  }
  puts_("\033[?1049h\033[?1h\033=\033[?25l\033[H\033[2J");
  draw(screens[0]);
  char keys[64];
  for (int32_t s = 1; s < count; ++s) {
    if (read(STDIN_FILENO, keys, sizeof keys) <= 0) break;
    draw(screens[s]);
  }
  if (count > 1 && read(STDIN_FILENO, keys, sizeof keys) <= 0) keys[0] = 0;
  puts_("\033[m\033[?25h\033[?1l\033>\033[?1049l");
  draw(screens[count - 1]);  /* nothing changed: only the restore goes out */
  tcsetattr(STDIN_FILENO, TCSADRAIN, &shell);
  free(screens);
  return 0;
}
