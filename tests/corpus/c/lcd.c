/* A character LCD behind a parallel port: controller commands, custom glyphs
   from a font table, a scrolling message and a bar graph. */
#include <string.h>

#include "board.h"

/* Shows a scrolling banner on row 0 and an input level as a bar on row 1. The scroll and bar steps
   only fill the screen buffer; lcd_flush then sends both rows to the controller. lcd_init must
   come first, since the bar cells are codes of the glyphs it loads. */
#define LCD_COLUMNS 16

/* The index is the character code. Glyphs 0 to 5 fill one to six rows from the bottom; 6 marks a
   rising level and 7 a falling one. */
static const unsigned char glyphs[8][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x1F},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x1F, 0x1F},
    {0x00, 0x00, 0x00, 0x00, 0x1F, 0x1F, 0x1F, 0x1F},
    {0x00, 0x00, 0x00, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F},
    {0x00, 0x00, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F},
    {0x04, 0x0E, 0x1F, 0x04, 0x04, 0x04, 0x04, 0x00},
    {0x04, 0x04, 0x04, 0x04, 0x1F, 0x0E, 0x04, 0x00},
};

static const unsigned char init_sequence[] = {0x38, 0x38, 0x0C, 0x06, 0x01};

static const char banner[] = "*** Welcome to the weather station, sensors warming up ***";

static char screen[2][LCD_COLUMNS];

static void lcd_write(unsigned char rs, unsigned char v)
{
    unsigned char i;
    PORT_OUT = v;
    LCD_STROBE(rs);
    for (i = 0; i < 20; i++)
        ;
}

static void lcd_command(unsigned char c) { lcd_write(0, c); }

static void lcd_init(void)
{
    unsigned char i, j;
    for (i = 0; i < sizeof init_sequence; i++)
        lcd_command(init_sequence[i]);
    lcd_command(0x40);
    for (i = 0; i < 8; i++)
        for (j = 0; j < 8; j++)
            lcd_write(1, glyphs[i][j]);
}

static void lcd_flush(void)
{
    unsigned char row, col;
    for (row = 0; row < 2; row++) {
        lcd_command(row ? 0xC0 : 0x80);
        for (col = 0; col < LCD_COLUMNS; col++)
            lcd_write(1, screen[row][col]);
    }
}

static void bar(unsigned char row, unsigned char level)
{
    unsigned char col;
    memset(screen[row], ' ', LCD_COLUMNS);
    /* Each cell takes up to six units: level 15 splits into 6, 6 and 3, giving glyphs 5, 5 and 2. */
    for (col = 0; col < LCD_COLUMNS && level; col++) {
        unsigned char step = level > 6 ? 6 : level;
        screen[row][col] = step - 1;
        level -= step;
    }
}

static void scroll(unsigned char offset)
{
    /* Without the terminating NUL the length is 58, so offset 50 and column 10 wrap to character
       2. */
    unsigned char len = sizeof banner - 1;
    unsigned char col;
    for (col = 0; col < LCD_COLUMNS; col++)
        screen[0][col] = banner[(offset + col) % len];
}

QUIET_INTERRUPTS

void main(void)
{
    unsigned char offset = 0;
    unsigned char last = 0;
    board_init();
    lcd_init();
    memcpy(screen[0], banner, LCD_COLUMNS);
    memset(screen[1], ' ', LCD_COLUMNS);
    lcd_flush();
    for (;;) {
        unsigned char level = PORT_IN >> 2;
        scroll(offset++);
        bar(1, level);
        /* Must follow bar(), which blanks the row; an unchanged level therefore shows no mark. */
        if (level > last)
            screen[1][LCD_COLUMNS - 1] = 6;
        else if (level < last)
            screen[1][LCD_COLUMNS - 1] = 7;
        last = level;
        lcd_flush();
    }
}
