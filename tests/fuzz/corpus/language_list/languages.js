export const TeskLanguages = [
  {"code": "yue", "name": "Cantonese", "flag": "🇭🇰", "mark": "粵", "roman": {"label": "Show Jyutping above"}},
  {"code": "zh", "name": "Mandarin", "flag": "🇨🇳", "mark": "中", "roman": {"label": "Show pinyin above"}}
];
