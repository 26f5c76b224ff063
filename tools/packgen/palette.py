"""One palette for the whole pack: night-blue steel, hot orange blasts, cyan glass."""
INK = (14, 17, 28, 255)
NIGHT = (22, 27, 44, 255)
STEEL_D = (38, 46, 66, 255)
STEEL = (66, 78, 102, 255)
STEEL_L = (118, 132, 158, 255)
STEEL_XL = (170, 182, 204, 255)
ORANGE = (255, 136, 36, 255)
ORANGE_D = (196, 84, 20, 255)
YELLOW = (255, 208, 72, 255)
CYAN = (72, 214, 230, 255)
CYAN_D = (30, 120, 150, 255)
RED = (224, 58, 52, 255)
CREAM = (238, 232, 214, 255)
WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)
# Parts that the game tints with a player's colour are painted in light greys.
TINT_HI = (250, 250, 250, 255)
TINT = (222, 222, 222, 255)
TINT_MID = (178, 178, 178, 255)
TINT_LO = (128, 128, 128, 255)
SHADE = (70, 70, 74, 255)


def a(c, alpha):
    return (c[0], c[1], c[2], alpha)
