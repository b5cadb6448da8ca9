/* The price of plain C: the same well-formed dialogue with scanf, printf and
 * a flush after each prompt. Only for measuring; it trusts its input. */
#include <stdio.h>
#include <stdlib.h>

struct player { int num; char name[8]; int score[10]; };

/* A name as scanf reads it: its first seven bytes. Built with SKIP_LONG_NAMES
 * (bench-baseline-skip), the rest of a longer one is read through, as the
 * program drops it, for the time a long name takes. */
#ifdef SKIP_LONG_NAMES
#define NAME "%7s%*[^ \t\n\v\f\r]"
#else
#define NAME "%7s"
#endif

static struct player a[20];
static int add = 2, sum[3], Max[3], Min[3];
static float aver[3];

static void prompt(const char *text) { fputs(text, stdout); fflush(stdout); }

int main(void)
{
    int r = 1, n, i, j, k;
    fputs("||=========================================================================||\n"
          "||============================主菜单=======================================||\n"
          "||************************歌手比赛管理系统*********************************||\n"
          "||=========================================================================||\n"
          "||                       1.输入选手数据                                    ||\n"
          "||                       2.评委打分                                        ||\n"
          "||                       3.成绩排序                                        ||\n"
          "||                       4.数据查询                                        ||\n"
          "||                       5.追加学生数据                                    ||\n"
          "||                       6.写入数据文件                                    ||\n"
          "||                       7.退出系统                                        ||\n"
          "||=========================================================================||\n"
          "||*************************************************************************||\n"
          "||*************************************************************************||\n", stdout);
    for (;;) {
        prompt("\n请按1-7的顺序输入序号以进行操作：");
        if (scanf("%d", &n) != 1) return 1;
        while (n != r) {
            prompt("输入错误，请重新输入:");
            if (scanf("%d", &n) != 1) return 1;
        }
        r++;
        switch (n) {
        case 1:
            printf("输入三位选手的数据 (编号 姓名 eg:1 XXX)；\n");
            fflush(stdout);
            for (i = 0; i < 3; i++) scanf("%d " NAME, &a[i].num, a[i].name);
            break;
        case 2:
            for (i = 0; i < 3; i++) {
                printf("%d位选手的成绩 (请输入十个[0,10]数, eg：1 2 ...)：", i + 1);
                fflush(stdout);
                for (j = 0; j < 10; j++) scanf("%d", &a[i].score[j]);
                for (j = 0; j < 10; j++) printf("%d\t", a[i].score[j]);
                printf("\n");
            }
            break;
        case 3:
            for (i = 0; i < 3; i++) {
                Max[i] = Min[i] = a[i].score[0];
                for (j = 0; j < 10; j++) {
                    sum[i] += a[i].score[j];
                    if (a[i].score[j] > Max[i]) Max[i] = a[i].score[j];
                    if (a[i].score[j] < Min[i]) Min[i] = a[i].score[j];
                }
                aver[i] = (float)(sum[i] - Max[i] - Min[i]) / 8;
            }
            for (i = 0; i < 2; i++) {
                k = i;
                for (j = i + 1; j < 3; j++) if (aver[k] > aver[j]) k = j;
                if (k != i) {
                    struct player p = a[i]; a[i] = a[k]; a[k] = p;
                    float f = aver[i]; aver[i] = aver[k]; aver[k] = f;
                    int t = sum[i]; sum[i] = sum[k]; sum[k] = t;
                    t = Max[i]; Max[i] = Max[k]; Max[k] = t;
                    t = Min[i]; Min[i] = Min[k]; Min[k] = t;
                }
            }
            for (i = 0; i < 3; i++) printf("%s\t%5.2f\n", a[i].name, aver[i]);
            break;
        case 4:
            prompt("你想查询的选手的数据（请输入选手编号 eg：1）：");
            scanf("%d", &n);
            for (i = 0; i < 3; i++)
                if (a[i].num == n)
                    printf("%d 号选手%s 总分:%d,最高分%d,最低分%d,平均分%5.2f\n",
                           a[i].num, a[i].name, sum[i], Max[i], Min[i], aver[i]);
            break;
        case 5:
            prompt("请输入要追加的选手数据 (编号 姓名 eg：1 XXX):");
            add++;
            scanf("%d " NAME, &a[add].num, a[add].name);
            break;
        case 6: {
            FILE *f;
            printf("将数据写入文件：\n\n");
            f = fopen("date.txt", "w");
            if (!f) return 1;
            for (i = 0; i <= add; i++) fprintf(f, "%d %s\n", a[i].num, a[i].name);
            printf("写入成功！\n\n");
            fclose(f);
            break;
        }
        case 7:
            exit(0);
        }
    }
}
