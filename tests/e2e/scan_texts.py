"""The texts the keyboard scripts have typed: mixed text drawn from several
scripts, and the scans fed in each of the user's keyboard states."""

import random

# Mixed text for typing: ASCII, accents, CJK, half-width katakana, Cyrillic
# and Greek, and more distinct characters than one keymap holds, so that
# typing them swaps keymaps.
ALPHABETS = [
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-_/+*()[]",
    "àáâãäåæçèéêëìíîïñòóôõöøùúûüýÿßÀÉÎÕÜ",
    "中文字符扫描条码数据服务器键盘输出测试国家人民大学生活工作",
    "ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜｦﾝﾞﾟ",
    "абвгдеёжзийклмнопрстуфхцчшщъыьэюяΑΒΓΔαβγδεζηθ",
    "".join(chr(c) for c in range(0x4E00, 0x4E00 + 400)),
]

# ASCII with doubled letters, accents, Cyrillic, Greek, CJK, half-width
# katakana: what the user's keyboard state would turn into other characters.
STATE_SCANS = ["Hello Mississippi 4711 AAA-0000-zzz aabbcc",
               "Müller café ÀÉÎõü ß ÿ",
               "Привет Мир ЁЖЩ 42",
               "γειά σου Ωμέγα",
               "中文扫描测试条码 订单号CN20240315",
               "ｶﾀｶﾅﾃｽﾄ ﾋ",
               "AB中文é€5ﾋ"]


def mixed_text(length, seed):
    rng = random.Random(seed)
    return "".join(rng.choice(rng.choice(ALPHABETS)) for _ in range(length))


def in_scans(text, length):
    """text cut into scans of length characters, as a field for scans holds
    one at a time."""
    return [text[i:i + length] for i in range(0, len(text), length)]
