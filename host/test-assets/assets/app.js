export const answer = "图表 42";
